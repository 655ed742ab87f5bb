// labelfaces: boxes the faces of the manifest's unlabelled training photos with dlib's HOG
// frontal face detector (Boost licence) and writes a new manifest.
//
//   labelfaces <manifest.tsv> <out.tsv>
//
// A labelled row becomes kind "teacher": its boxes are the teacher's, and faces the teacher missed
// (turned, small, profile) stay unboxed, so training must not take negatives from such a photo.
// Rows where the teacher finds nothing stay "unlabelled". Held-out rows and every other kind are
// copied unchanged; the teacher never labels a held-out photo.
#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "tools/detect/Photo.h"
#include "tools/detecteval/EvalData.h"
#include "tools/detecteval/HogDetector.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <manifest.tsv> <out.tsv>\n", argv[0]);
        return 2;
    }
    std::vector<ManifestRow> rows;
    std::string error;
    if (!ReadManifest(argv[1], &rows, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    HogDetector hog;
    int labelled = 0, boxes = 0, empty = 0;
    for (ManifestRow& row : rows) {
        if (row.split != "train" || row.kind != "unlabelled") continue;
        RgbPhoto photo;
        if (!LoadPhoto(row.path, &photo, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::vector<uint8_t> grey(static_cast<size_t>(photo.width) * photo.height);
        for (size_t i = 0; i < grey.size(); ++i) {
            const uint8_t* p = &photo.rgb[i * 3];
            grey[i] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
        }
        const std::vector<Box> found = hog.Detect(grey.data(), photo.width, photo.height);
        if (found.empty()) {
            ++empty;
            continue;
        }
        row.kind = "teacher";
        row.boxes = found;
        ++labelled;
        boxes += static_cast<int>(found.size());
    }
    const std::string out = argv[2], tmp = out + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << FormatManifest(rows);
        if (!f.flush()) {
            fprintf(stderr, "cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (rename(tmp.c_str(), out.c_str()) != 0) {
        fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    printf("%d photos labelled with %d boxes, %d without a face found; wrote %s\n", labelled, boxes, empty, out.c_str());
    return 0;
}
