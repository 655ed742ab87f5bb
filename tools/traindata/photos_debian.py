"""Detector photos from Debian packages that neither training nor the earlier test photos read, split
between tuning and test by split3.source_split. Boxes as in split3.PACKAGE_PHOTOS: in the photo's
own pixels (after scaling to at most split3.PACKAGE_MAX_SIDE a side), left top right bottom with
right and bottom exclusive, brows to chin and cheek to cheek, drawn or checked by eye."""

#   {source: [(member, name, boxes)]}; source "npm:<name>@<version>" or a Debian package
GNOME_FACES = "usr/share/pixmaps/faces/"
PALAPELI = "usr/share/palapeli/"
QTQUICK = "usr/lib/x86_64-linux-gnu/qt5/examples/quick/"
SHOTCUT = "usr/share/shotcut/qml/filters/"
KODI = "usr/share/kodi/addons/skin.estuary/extras/home-images/"
TEXDOC = "usr/share/doc/texlive-doc/"
PHOTOS = {
    # The account pictures of GNOME's settings (gnome-control-center-data 43.6, GPL-2+ package;
    # the pictures' own terms not stated): a surfer in profile against a sunset (a face of 26
    # pixels); without faces a cat looking up, a hummingbird, a puppy, a penguin, a clownfish, a
    # butterfly, a cat's eye, flowers, fruit, a tree, a mountain, food, instruments, a book,
    # sports balls, a calculator, a game pad, a wing over clouds, a rocket launch, lightning, and
    # the older set's 96-pixel pictures. Left out: the astronaut pictures (a face behind a visor).
    "gnome-control-center-data": [
        (GNOME_FACES + "surfer.jpg", "surfer", [(183, 141, 209, 167)]),  # profile, backlit
    ] + [(GNOME_FACES + n + ".jpg", n, []) for n in (
        "bicycle book calculator cat coffee2 flower2 gamepad guitar2 headphones hummingbird mountain plane tomatoes "
        "tree").split()]
    + [(GNOME_FACES + "legacy/" + n, "legacy-" + n.split(".")[0], []) for n in (
        "baseball.png butterfly.png cat-eye.jpg chess.jpg coffee.jpg dice.jpg energy-arc.jpg fish.jpg flake.jpg "
        "flower.jpg grapes.jpg guitar.jpg launch.jpg leaf.jpg lightning.jpg penguin.jpg puppy.jpg sky.jpg "
        "soccerball.png sunflower.jpg sunset.jpg tennis-ball.png yellow-rose.jpg").split()],
    # A jigsaw game's puzzles and table backgrounds (palapeli-data 22.12, GPL-2+ package; the
    # photos' own terms not stated): a castle, a bridge at night, citrus slices, a bee on an
    # aster, a chameleon; wood and leather textures.
    "palapeli-data": [(PALAPELI + "collection/%s.jpg" % n, n, []) for n in (
        "castle-maintenon cincinnati-bridge citrus-fruits european-honey-bee panther-chameleon-female").split()]
    + [(PALAPELI + "backgrounds/%s.jpg" % n, n, []) for n in (
        "Eliminator-Funk-2 Rear-Admiral-Diplomat-1 Time-For-Lunch-2 gon-defends-the-critters-1 mahogany-handjob-1"
    ).split()],
    # An image library's manual (libvips-doc 8.14, LGPL-2.1+): an owl.
    "libvips-doc": [("usr/share/gtk-doc/html/libvips/owl.jpg", "owl", [])],
    # Qt Quick's examples (qtdeclarative5-examples, qtmultimedia5-examples 5.15.8, BSD-3-Clause
    # examples): food, cork, autumn leaves, the Niagara falls, leaves. Left out: a drawn lemonade.
    "qtdeclarative5-examples": [
        (QTQUICK + "views/listview/content/pics/%s.jpg" % n, n, [])
        for n in ("hamburger", "pancakes", "vegetable-soup", "fruit-salad")
    ] + [
        (QTQUICK + "touchinteraction/flickable/content/cork.jpg", "cork", []),
        (QTQUICK + "particles/images/backgroundLeaves.jpg", "backgroundLeaves", []),
        (QTQUICK + "customitems/scrollbar/pics/niagara_falls.jpg", "niagara_falls", []),
    ],
    "qtmultimedia5-examples": [
        ("usr/lib/x86_64-linux-gnu/qt5/examples/multimedia/video/qmlvideo/images/leaves.jpg", "leaves", []),
    ],
    # A video editor's filter pictures (shotcut-data 22.12, GPL-3+), 200 pixels, each one's frames
    # flattened into one: a kitten, a puppy in a bowl, a lily, a daisy, a yellow flower,
    # leaves with droplets, a lake below mountains. Left out: the same photos under other filters
    # (a fade flattens to black), a rendered scene of balloons, a 360-degree road.
    "shotcut-data": [(SHOTCUT + "%s/icon.webp" % f, n, []) for f, n in (
        ("mask_apply", "kitten"), ("color", "puppy"), ("nervous", "lily"), ("corners", "daisy"),
        ("dust", "yellow-flower"), ("gradient", "leaves"), ("fspp", "lake"))],
    # A media centre's home pictures (kodi-data 20.1, these two CC0-1.0): a concert crowd as silhouettes
    # with raised hands, an empty cinema.
    "kodi-data": [(KODI + "%s.jpg" % n, n, []) for n in ("music", "movie")],
    # Example photos of TeX packages' manuals (texlive-latex-extra-doc 2022.20230122-4; the terms
    # of each TeX package, `Licenses` in the package's copyright, mostly LPPL-1.3c): an opera
    # singer as a Valkyrie in a horned helmet, grey (hletter); without faces a bird in a shrub,
    # a pine, ruins, two cats, plane wings over clouds, mountains, a tartan, bokeh lights and
    # raindrops, a carved stele, a forest, a frog in a pond, standing stones, food (a recipe book,
    # a cheese board, a dessert and its ingredients). Left out: the other views of the mountain and
    # the frog, an airport and a bench with people a few pixels tall, a woman far away on library
    # stairs, drawings, busts, a coin, a cartoon face, a teddy bear.
    "texlive-latex-extra-doc": [
        (TEXDOC + "latex/hletter/Bruennhilde.jpg", "bruennhilde", [(61, 26, 98, 63)]),  # shouting, grey
    ] + [(TEXDOC + "latex/image-gallery/%s.jpg" % n, "gallery-" + n, [])
         for n in ("pic001", "pic003", "pic005", "pic018", "pic021")]
    + [(TEXDOC + "latex/" + m, m.split("/")[-1].split(".")[0], []) for m in (
        "beamertheme-detlevcm/FS-img1.png beamertheme-detlevcm/FS-img3.png beamerdarkthemes/dahut.jpg "
        "bearwear/montblanc.jpg bearwear/tartan3.jpg tcolorbox/lichtspiel.jpg practicalreports/example_figure.jpeg "
        "wrapfig2/stele-todi-small.jpg papertex/example/img/ireland.jpg reflectgraphics/example.jpg "
        "xcookybooky/example/pic/glass.jpg xcookybooky/example/pic/ingredients.jpg "
        "recipebook/images/Curried_butternut_squash_soup.jpg recipebook/images/Curried_chicken_and_rice.jpg "
        "recipebook/images/French_dip.jpg recipebook/images/Grilled_chicken_with_capers.jpg "
        "recipebook/images/Hawaiian_burgers.jpg recipebook/images/Italian_calzones.jpg "
        "recipebook/images/Pumpkin_pie_soup.jpg").split()]
    + [(TEXDOC + "lualatex/wallcalendar/doc/examples/photos/%s.jpg" % n, n, []) for n in ("frog", "obscure-crop")],
    # More TeX manuals' photos (texlive-lang-chinese, texlive-xetex, texlive-lang-french,
    # texlive-pictures-doc, texlive-science-doc, texlive-lang-arabic 2022.20230122; LPPL-1.3c and
    # the TeX packages' own terms): a toddler under a knitted hood (latex-notes-zh-cn), four actors
    # in costume (cqubeamer); without faces a goat eating grass (matapli), a sunset over a cliff,
    # an airliner over clouds (hvfloat, callouts), old books and a city's arch at dusk
    # (fascicules), a gull (bidi). Left out: a ruin whose wall holds a painted face (xput), a
    # rendered virus, book covers, paintings, a second copy of the standing stones (xepersian).
    "texlive-lang-chinese": [
        (TEXDOC + "generic/latex-notes-zh-cn/src/dscf4684.jpg", "toddler", [(124, 110, 254, 240)]),  # rolled
    ],
    "texlive-xetex": [
        (TEXDOC + "xelatex/cqubeamer/figure/go.png", "actors", [(142, 53, 205, 116), (348, 84, 401, 137),
                                                                 (557, 53, 620, 116), (785, 32, 848, 95)]),
    ],
    "texlive-lang-french": [
        (TEXDOC + "latex/matapli/examples/modeleauteur/portrait.png", "goat", []),
    ],
    "texlive-pictures-doc": [
        (TEXDOC + "latex/hvfloat/sonne-meer.jpg", "sonne-meer", []),
        (TEXDOC + "latex/callouts/A319neo.jpg", "A319neo", []),
    ],
    "texlive-science-doc": [
        (TEXDOC + "latex/fascicules/guide/content/img/vieuxlivres.jpg", "vieuxlivres", []),
        (TEXDOC + "latex/fascicules/guide/ch4_mon_chapitre/img/chapitre.jpg", "chapitre", []),
    ],
    "texlive-lang-arabic": [(TEXDOC + "xelatex/bidi/gull.jpg", "gull", [])],
    # A MetaPost package's leaflet (texlive-metapost-doc 2022.20230122-3, featpost: GPL-3+): a man
    # lying under a hang glider's red wing, smiling (25 pixels); two boxed sets of books.
    "texlive-metapost-doc": [
        (TEXDOC + "metapost/featpost/doc/metapostpropagandafiles/pifpafphoto.jpg", "hang-glider",
         [(192, 337, 217, 362)]),
    ] + [(TEXDOC + "metapost/featpost/doc/metapostpropagandafiles/%s.jpg" % n, n, [])
         for n in ("KnuthCollection", "CompanionsCollection")],
    # Test pictures of Go image libraries (their -dev packages ship the sources with the test
    # data; golang-golang-x-image-dev BSD-3-Clause, the others Expat): a rose, sunsets over the
    # sea and a breakwater, cherries, a flowering branch, white flowers, vegetables around a
    # notebook. Left out: a video frame of two men on a stage (faces of 10 pixels), plush toys.
    "golang-golang-x-image-dev": [
        ("usr/share/gocode/src/golang.org/x/image/testdata/yellow_rose.png", "yellow_rose", []),
    ],
    "golang-github-bep-gowebp-dev": [("usr/share/gocode/src/github.com/bep/gowebp/test_data/images/%s.jpg" % n, n, [])
                                     for n in ("source", "sunset")],
    "golang-github-disintegration-gift-dev": [("usr/share/gocode/src/github.com/disintegration/gift/testdata/src.jpg",
                                               "src", [])],
    "golang-github-disintegration-imaging-dev": [
        ("usr/share/gocode/src/github.com/disintegration/imaging/testdata/%s" % n, n.split(".")[0], [])
        for n in ("branches.jpg", "flowers.png")],
    "golang-github-marekm4-color-extractor-dev": [
        ("usr/share/gocode/src/github.com/marekm4/color-extractor/example/Fotolia_45549559_320_480.jpg", "vegetables",
         []),
    ],
    # A web toolkit's examples (libjs-bootstrap5-doc 5.2.3, Expat; photos named after a stock
    # photo site, their terms not stated): the moon, orange flowers, a jellyfish.
    "libjs-bootstrap5-doc": [("usr/share/doc/libjs-bootstrap5/examples/features/unsplash-photo-%d.jpg" % i,
                              "unsplash-photo-%d" % i, []) for i in (1, 2, 3)],
}
