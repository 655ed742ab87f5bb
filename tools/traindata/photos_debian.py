"""Detector photos from Debian packages that neither training nor the earlier test photos read, split
between tuning and test by split3.source_split. Boxes as in split3.PACKAGE_PHOTOS: in the photo's
own pixels (after scaling to at most split3.PACKAGE_MAX_SIDE a side), left top right bottom with
right and bottom exclusive, brows to chin and cheek to cheek, drawn or checked by eye."""

#   {source: [(member, name, boxes)]}; source "npm:<name>@<version>" or a Debian package
PHOTOS = {
}
