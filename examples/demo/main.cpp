// kolumet-demo: asks kolumet42 every question it answers about two sprites,
// prints the answers, holds them against a per-pixel reference, and draws
// them.
//
//   kolumet-demo [--depth N] [--out F]                the built-in scene
//   kolumet-demo A B --at X1,Y1 --vs X2,Y2 [--step VX,VY] [--out F]
//   kolumet-demo [A B ...] --window [--frames N]      move sprite 1 live
//   kolumet-demo --write-sprites DIR                  the scene's sprites as files
//
// Exit status: 0 when every answer agrees with the reference, 1 when one does
// not (or a window cannot be opened), 2 for bad input.
#include <allegro.h>
#include <loadpng.h>

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "field.h"
#include "picture.h"
#include "scene.h"
#include "spin.h"
#include "table.h"
#include "window.h"

using namespace demo;

namespace {

// Some facts here repeat values set elsewhere, such as the default file names in parse_args and
// the 900 sprites in run_field, so a change to one needs a change to the other.
const char *const usage_text =
    "usage: kolumet-demo [--depth 8|15|16|24|32] [--out FILE]\n"
    "       kolumet-demo A B --at X1,Y1 --vs X2,Y2 [--step VX,VY] [--out FILE]\n"
    "       kolumet-demo [A B --at X1,Y1 --vs X2,Y2] --window [--frames N] [--out FILE]\n"
    "       kolumet-demo --write-sprites DIR\n"
    "       kolumet-demo --field [--out FILE]\n"
    "       kolumet-demo --spin [--out FILE]\n"
    "\n"
    "Without files it plays the built-in scenes.  First a ship flies toward a\n"
    "spiky rock: for each frame it prints whether the bounding boxes overlap,\n"
    "whether solid pixels overlap (on the bitmaps and on collision masks), and\n"
    "how many steps forward and back push the ship clear.  Then a bullet flies\n"
    "40 px a frame at a wall 6 px thick: the test at each frame misses it, and\n"
    "first_contact finds the frame and the sub-step where it hits, with the\n"
    "contact point and the overlap area.  Every answer is checked against a\n"
    "plain per-pixel reference, and both scenes are drawn into a PNG (default\n"
    "demo.png).\n"
    "\n"
    "With two image files (BMP, PCX, TGA, LBM or PNG, both of one colour depth)\n"
    "it asks the same of A placed at X1,Y1 and B at X2,Y2; the step defaults to 1,0.\n"
    "A pixel is transparent when it has the mask colour of its depth: index 0 at\n"
    "8 bits, 0x7C1F at 15, 0xF81F at 16, 0xFF00FF (magenta) at 24 and 32. In a\n"
    "32-bit image with an alpha channel (a pixel of alpha above 0 somewhere), the\n"
    "pixels of alpha 0 are the transparent ones instead, whatever their colour.\n"
    "\n"
    "--window opens a window (it needs an X display): arrow keys or the mouse\n"
    "move sprite 1, Esc quits.  --frames N closes it after N frames and saves a\n"
    "screenshot (default demo-window.png).\n"
    "\n"
    "--write-sprites DIR writes the ship and the rock of the built-in scene as\n"
    "DIR/ship.bmp and DIR/rock.pcx (8-bit, index 0 transparent), to try the\n"
    "image-file mode on; DIR is made when it does not exist.\n"
    "\n"
    "--field plays an asteroid field of 900 rocks and bullets in a kolumet42x\n"
    "world, prints the time of a frame with the world and with the loop that\n"
    "tests every pair, and draws the colliding pairs (default field.png).\n"
    "\n"
    "--spin turns a rock among ships through prebuilt turned masks, checks each\n"
    "answer against rotate_sprite's own drawing, and draws the frames with the\n"
    "masks' bits over the drawn rock (default spin.png).\n";

// Takes a printf-style message and ends the program with status 2. Callers count on it not
// returning: parse_pair, for one, goes on to use its numbers without a further check.
[[noreturn]] void bad_input(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    fputs("kolumet-demo: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    exit(2);
}

// Accepts a string only when all of it is one decimal number that fits an int: "-4" passes, while
// "", " 4" and "4x" fail. On failure out keeps its old value. Leading space needs its own test
// because strtol skips it.
bool parse_int(const std::string &s, int &out) {
    if (s.empty() || isspace(static_cast<unsigned char>(s[0]))) return false;
    // strtol reports overflow through errno and leaves it alone on success, so an older error has
    // to be cleared first. The INT_MIN and INT_MAX test below matters where long is wider than
    // int.
    errno = 0;
    char *end = nullptr;
    const long v = strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// Positions and steps stay well inside int, so that the reference's sums of
// position and step cannot overflow.
constexpr int coordinate_limit = 1 << 24;

// Pictures are drawn at one sprite pixel per picture pixel at the least.
constexpr int max_picture_side = 8192;

// Splits at the first comma, so "10,-4" gives x = 10 and y = -4. In "1,2,3" the second part is
// "2,3", which parse_int refuses. The option's name is passed in for the messages.
Point parse_pair(const std::string &opt, const std::string &s) {
    const size_t comma = s.find(',');
    Point p{0, 0};
    if (comma == std::string::npos || !parse_int(s.substr(0, comma), p.x) ||
        !parse_int(s.substr(comma + 1), p.y))
        bad_input("%s: malformed number '%s' (expected two integers X,Y, e.g. %s 10,-4)",
                  opt.c_str(), s.c_str(), opt.c_str());
    if (abs(p.x) > coordinate_limit || abs(p.y) > coordinate_limit)
        bad_input("%s: '%s' is out of range (at most %d either way)", opt.c_str(), s.c_str(),
                  coordinate_limit);
    return p;
}

// What parse_args returns once the combination of options has been checked. has_at and has_vs are
// separate flags because 0,0 is a valid position. frames stays 0 when --frames is absent, since a
// given value must be at least 1.
struct Options {
    std::vector<std::string> files;
    int depth = 32;
    bool depth_given = false;
    std::string out;
    std::string sprites_dir;  // --write-sprites
    bool has_at = false, has_vs = false, window = false, field = false, spin = false;
    Point at{0, 0}, vs{0, 0}, step{1, 0};
    int frames = 0;
};

// Works in two stages: the loop reads each argument by itself, then the tests after it judge the
// options together, so their order on the command line does not matter. Bad input ends the program
// from inside.
Options parse_args(int argc, char **argv) {
    Options o;
    bool frames_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        if (arg == "-h" || arg == "--help") {
            fputs(usage_text, stdout);
            exit(0);
        }
        // Whatever does not begin with two dashes counts as a file name, even "-x". Of the
        // single-dash words, "-h" alone is an option, and it was handled above.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
            if (arg == "--") bad_input("unknown option '--' (try --help)");
            o.files.push_back(arg);
            continue;
        }
        // The first '=' splits option from value, so "--out=a=b.png" yields the value "a=b.png".
        const size_t eq = arg.find('=');
        bool inline_value = false;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inline_value = true;
        }
        if (arg == "--window") {
            if (inline_value) bad_input("--window takes no value");
            o.window = true;
            continue;
        }
        if (arg == "--field") {
            if (inline_value) bad_input("--field takes no value");
            o.field = true;
            continue;
        }
        if (arg == "--spin") {
            if (inline_value) bad_input("--spin takes no value");
            o.spin = true;
            continue;
        }
        const bool known = arg == "--depth" || arg == "--out" || arg == "--at" ||
                           arg == "--vs" || arg == "--step" || arg == "--frames" ||
                           arg == "--write-sprites";
        if (!known) bad_input("unknown option '%s' (try --help)", arg.c_str());
        if (!inline_value) {
            if (i + 1 >= argc) bad_input("%s needs a value", arg.c_str());
            // The next argument is taken whatever it looks like, which lets "--step -1,0" work,
            // and the increment keeps the loop from reading it again as a file.
            value = argv[++i];
        }
        if (arg == "--depth") {
            if (!parse_int(value, o.depth))
                bad_input("--depth: malformed number '%s'", value.c_str());
            if (!valid_scene_depth(o.depth))
                bad_input("--depth %d: choose 8, 15, 16, 24 or 32", o.depth);
            o.depth_given = true;
        } else if (arg == "--out") {
            if (value.empty()) bad_input("--out needs a file name");
            o.out = value;
        } else if (arg == "--at") {
            o.at = parse_pair(arg, value), o.has_at = true;
        } else if (arg == "--vs") {
            o.vs = parse_pair(arg, value), o.has_vs = true;
        } else if (arg == "--step") {
            o.step = parse_pair(arg, value);
        } else if (arg == "--write-sprites") {
            if (value.empty()) bad_input("--write-sprites needs a directory");
            o.sprites_dir = value;
        } else {
            // Of the names accepted by the known test, --frames is the one left for this branch.
            // An option added there needs a branch of its own above, or it would be parsed as a
            // frame count.
            if (!parse_int(value, o.frames))
                bad_input("--frames: malformed number '%s'", value.c_str());
            if (o.frames < 1) bad_input("--frames %d: give at least 1", o.frames);
            frames_given = true;
        }
    }
    if (!o.sprites_dir.empty() && (argc > 3 || !o.files.empty()))
        bad_input("--write-sprites DIR takes no other option or file");
    if (!o.files.empty() && o.files.size() != 2)
        bad_input("give two image files, or none for the built-in scene (got %zu)",
                  o.files.size());
    // Files and positions require each other: two files without both positions are refused, and so
    // is a position without files.
    if (o.files.size() == 2) {
        if (!o.has_at || !o.has_vs)
            bad_input("two image files need --at X1,Y1 and --vs X2,Y2");
        if (o.depth_given)
            bad_input("--depth is for the built-in scene; image files keep their own depth");
    } else if (o.has_at || o.has_vs) {
        bad_input("--at and --vs place two image files; give the files too");
    }
    if (frames_given && !o.window) bad_input("--frames goes with --window");
    if (o.field && (o.window || !o.files.empty() || o.depth_given || !o.sprites_dir.empty()))
        bad_input("--field takes only --out");
    if (o.spin && (o.field || o.window || !o.files.empty() || o.depth_given ||
                   !o.sprites_dir.empty()))
        bad_input("--spin takes only --out");
    // This has to come before the next line, which fills any name still empty and does not look at
    // spin.
    if (o.out.empty() && o.spin) o.out = "spin.png";
    if (o.out.empty()) o.out = o.field ? "field.png" : o.window ? "demo-window.png" : "demo.png";
    return o;
}

// Gives "png" for "art/Ship.PNG" and an empty string for a name without an extension. The cast to
// unsigned char is needed because tolower is undefined for negative char values.
std::string lower_extension(const std::string &path) {
    const char *ext = get_extension(path.c_str());
    std::string e = ext ? ext : "";
    for (char &c : e) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return e;
}

// Keeps what follows the last '/', so "art/ship.bmp" becomes "ship.bmp"; a name without a slash is
// returned whole.
std::string base_name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loads an image at its own colour depth, or reports why it cannot and exits.
void load_sprite(const std::string &path, Sprite &s) {
    // Opening the file first gives a precise reason from errno, such as a missing file.
    // load_bitmap returns just a null pointer on failure, whatever the cause.
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) bad_input("cannot open '%s': %s", path.c_str(), strerror(errno));
    fclose(f);
    const std::string ext = lower_extension(path);
    // Checking the extension here keeps an unknown format apart from a damaged file, which is
    // reported after load_bitmap fails. The png entry depends on the file type main registers.
    static const char *const known[] = {"bmp", "pcx", "tga", "lbm", "png"};
    bool ok = false;
    for (const char *k : known) ok = ok || ext == k;
    if (!ok)
        bad_input("'%s': unknown image format%s%s%s (reads .bmp, .pcx, .tga, .lbm, .png)",
                  path.c_str(), ext.empty() ? "" : " '.", ext.c_str(), ext.empty() ? "" : "'");
    s.name = base_name(path);
    // The palette is stored with the bitmap because the pixels of an 8-bit image are indexes into
    // it.
    s.bmp.reset(load_bitmap(path.c_str(), s.pal));
    if (!s.bmp) {
        std::string upper = ext;
        for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        bad_input("cannot read '%s' as a %s image (damaged or not that format)", path.c_str(),
                  upper.c_str());
    }

    // An image with an alpha channel (PNG, TGA) marks its background by
    // alpha 0, not by the mask colour; those pixels become the mask colour.
    BITMAP *b = s.bmp.get();
    if (bitmap_color_depth(b) == 32) {
        // One pixel of non-zero alpha is enough, and both loops stop there. A 32-bit image whose
        // alpha is 0 throughout counts as having no channel; otherwise the whole sprite would turn
        // transparent.
        bool has_alpha = false;
        for (int y = 0; y < b->h && !has_alpha; ++y)
            for (int x = 0; x < b->w && !has_alpha; ++x) has_alpha = geta32(getpixel(b, x, y));
        if (has_alpha) {
            const int none = bitmap_mask_color(b);
            for (int y = 0; y < b->h; ++y)
                for (int x = 0; x < b->w; ++x)
                    if (geta32(getpixel(b, x, y)) == 0) putpixel(b, x, y, none);
            printf("note: %s has an alpha channel; pixels of alpha 0 count as transparent\n",
                   s.name.c_str());
        }
    }
}

// Formats without spaces, so Point{40, -2} becomes "(40,-2)".
std::string pair(Point p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

// Writes the picture and says where it is (the one line that names it).
// 'more' draws what the panels do not show.  An --out that cannot be written
// is bad input; false means out of memory.
bool write_picture(const Layout &l, const Sprite &a, const Sprite &b,
                   const std::vector<Frame> &frames, const std::string &title,
                   const std::string &subtitle, const std::string &out,
                   const std::function<void(BITMAP *)> &more = nullptr) {
    BITMAP *canvas = render_picture(l, a, b, frames, title, subtitle);
    if (!canvas) {
        fprintf(stderr, "kolumet-demo: out of memory for a %dx%d picture\n", l.width, l.height);
        return false;
    }
    // Runs after the panels are drawn and before saving, so the extra drawing lies on top of them
    // and ends up in the file.
    if (more) more(canvas);
    std::string error;
    const bool ok = save_png_atomically(canvas, out, error);
    // The canvas is freed before the result is tested because bad_input exits and nothing after it
    // would run.
    destroy_bitmap(canvas);
    if (!ok) {
        bad_input("cannot write '%s': %s", out.c_str(), error.c_str());
    }
    // With a null second argument realpath allocates the result, so it is released with free. If
    // it fails, the name is printed as given, and free accepts the null pointer.
    char *full = realpath(out.c_str(), nullptr);
    printf("Picture: %s (%d x %d)\n", full ? full : out.c_str(), l.width, l.height);
    free(full);
    return true;
}

// The result serves directly as an exit status: 0 when all frames agree, 1 otherwise. Each
// disagreeing frame adds one to the count, as !f.agrees converts to 1.
int report_agreement(const std::vector<Frame> &frames) {
    int disagree = 0;
    for (const Frame &f : frames) disagree += !f.agrees;
    if (disagree == 0) {
        printf("Every answer agrees with a plain per-pixel reference.\n");
        return 0;
    }
    printf("%d placement(s) where the library disagrees with the per-pixel reference "
           "(marked MISMATCH).\n",
           disagree);
    return 1;
}

// The scene's ship and rock as image files of the two formats that every
// Allegro 4 reads, at 8 bits so that both keep one depth and the palette.
int write_sprites(const std::string &dir) {
    // An existing name is accepted at first, but EEXIST also comes back for a plain file, so the
    // stat below makes sure it is a directory. mkdir creates just the last part of the path; its
    // parents must exist.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        bad_input("cannot make directory '%s': %s", dir.c_str(), strerror(errno));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        bad_input("'%s' is not a directory", dir.c_str());
    Scene sc;
    if (!make_scene(8, sc)) {
        fprintf(stderr, "kolumet-demo: cannot build the scene\n");
        return 1;
    }
    // The entries refer to the sprites inside sc and do not copy them, so sc has to outlive this
    // array.
    const struct {
        const Sprite &s;
        const char *file;
    } files[] = {{sc.ship, "ship.bmp"}, {sc.rock, "rock.pcx"}};
    for (const auto &f : files) {
        const std::string path = dir + "/" + f.file;
        // Cleared so that an older error is not blamed for a failed save; when the save sets no
        // errno, the message falls back to "write failed".
        errno = 0;
        if (save_bitmap(path.c_str(), f.s.bmp.get(), f.s.pal) != 0)
            bad_input("cannot write '%s': %s", path.c_str(),
                      errno ? strerror(errno) : "write failed");
        printf("Wrote %s (%dx%d, 8-bit)\n", path.c_str(), f.s.w(), f.s.h());
    }
    return 0;
}

// Plays the ship scene, repeats it at the other depths, does the same with the bullet scene, and
// then draws both. A disagreement sets status to 1 but does not stop the run, so the picture still
// shows it. A scene that cannot be built at the chosen depth, or a picture that cannot be
// rendered, returns 1 at once.
int run_scene(const Options &o) {
    Scene sc;
    if (!make_scene(o.depth, sc)) {
        fprintf(stderr, "kolumet-demo: cannot build the scene at depth %d\n", o.depth);
        return 1;
    }
    const std::vector<Frame> frames = scene_frames(sc);
    printf("kolumet42 %s: a %dx%d ship flies toward a %dx%d spiky rock by %s per frame, "
           "colour depth %d\n\n",
           ko_lumet_version_str(), sc.ship.w(), sc.ship.h(), sc.rock.w(), sc.rock.h(),
           pair(sc.step).c_str(), o.depth);
    print_table_header(stdout, "ship", "rock", sc.step);
    for (const Frame &f : frames) print_table_row(stdout, f);
    printf("\n");
    int status = report_agreement(frames);

    // The same scene at every other depth must give the same answers.
    std::string differing;
    for (int d : scene_depths) {
        // The chosen depth is the one the others are compared with, so it is skipped. Frames are
        // matched by index, which relies on the scene having as many frames at each depth.
        if (d == o.depth) continue;
        Scene other;
        if (!make_scene(d, other)) {
            // A depth that cannot be built is listed with the differing ones, so it also turns the
            // status to 1.
            differing += " " + std::to_string(d) + "(not built)";
            continue;
        }
        const std::vector<Frame> fr = scene_frames(other);
        for (size_t i = 0; i < fr.size(); ++i)
            if (!(fr[i].answers == frames[i].answers)) {
                // Leaving at the first differing frame lists each depth once, however many frames
                // differ.
                differing += " " + std::to_string(d);
                break;
            }
    }
    if (differing.empty()) {
        printf("Same answers at colour depths 8, 15, 16, 24 and 32.\n");
    } else {
        printf("Different answers at colour depth(s)%s than at %d.\n", differing.c_str(),
               o.depth);
        status = 1;
    }

    // The second scene: a bullet against a thin wall.
    BulletScene bs;
    if (!make_bullet_scene(o.depth, bs)) {
        fprintf(stderr, "kolumet-demo: cannot build the bullet scene at depth %d\n", o.depth);
        return 1;
    }
    const std::vector<Shot> shots = bullet_shots(bs);
    printf("\nA %dx%d bullet flies at a %dx%d wall by %s per frame, colour depth %d; each "
           "frame's move is swept in %d sub-steps of %s\n\n",
           bs.bullet.w(), bs.bullet.h(), bs.wall.w(), bs.wall.h(), pair(bs.velocity).c_str(),
           o.depth, bs.substeps, pair(bs.substep).c_str());
    print_shot_header(stdout, bs);
    int frame_hits = 0, disagree = 0;
    // Points into shots, which must stay unchanged while hit is in use. It keeps the first shot
    // with a contact; a negative contact means that the sweep found none.
    const Shot *hit = nullptr;
    for (const Shot &s : shots) {
        print_shot_row(stdout, s);
        frame_hits += s.frame_hit;
        disagree += !s.agrees;
        if (s.contact >= 0 && !hit) hit = &s;
    }
    printf("\n");
    // touch is in world coordinates, and subtracting the bullet's position at contact turns it
    // into a pixel of the bullet. With touch at (105,52) and contact_at at (100,50), that is pixel
    // (5,2).
    if (hit)
        printf("The test at each frame %s; first_contact finds the hit in frame %s, step %d.\n"
               "The first pixel in contact is %s in the world, which is pixel %s of the bullet\n"
               "(overlap_point's answer, in sprite 1's coordinates); %lld px overlap there.\n",
               frame_hits ? "hits too" : "misses the wall every time", hit->label.c_str(),
               hit->contact, pair(hit->touch).c_str(),
               pair(Point{hit->touch.x - hit->contact_at.x, hit->touch.y - hit->contact_at.y})
                   .c_str(),
               hit->area);
    else
        printf("first_contact finds no hit.\n");
    if (disagree) {
        printf("%d shot(s) where the library disagrees with the per-pixel reference "
               "(marked MISMATCH).\n",
               disagree);
        status = 1;
    }
    for (int d : scene_depths) {
        BulletScene other;
        // The tests run left to right: the chosen depth is passed over, and the shots are compared
        // only if the scene could be built. A failed build is reported as a difference.
        if (d != o.depth && (!make_bullet_scene(d, other) || !(bullet_shots(other) == shots))) {
            printf("Different bullet answers at colour depth %d than at %d.\n", d, o.depth);
            status = 1;
        }
    }

    std::string title, subtitle;
    const Layout l = plan_scene_picture(sc, frames, bs, o.depth, title, subtitle);
    // The lambda captures by reference. That works because write_picture calls it before
    // returning, while l, bs and shots still exist.
    if (!write_picture(l, sc.ship, sc.rock, frames, title, subtitle, o.out,
                       [&](BITMAP *canvas) { draw_bullet_band(canvas, l, bs, shots); }))
        return 1;
    return status;
}

// Loads both files and builds their masks before choosing between the window and a single still
// frame, so unreadable files or unequal depths are reported before any window opens.
int run_files(const Options &o) {
    Sprite a, b;
    load_sprite(o.files[0], a);
    load_sprite(o.files[1], b);
    if (a.depth() != b.depth())
        bad_input("colour depths differ: '%s' is %d-bit, '%s' is %d-bit; convert one to the "
                  "other's depth",
                  o.files[0].c_str(), a.depth(), o.files[1].c_str(), b.depth());
    if (!build_mask(a) || !build_mask(b)) {
        fprintf(stderr, "kolumet-demo: out of memory building collision masks\n");
        return 1;
    }
    if (o.window) {
        // Hands run_window a way to fill a pair of sprites from the files again, masks included.
        // It returns false when a mask cannot be built, while an unreadable file ends the program
        // inside load_sprite.
        const SpriteMaker make = [&](Sprite &sa, Sprite &sb) {
            load_sprite(o.files[0], sa);
            load_sprite(o.files[1], sb);
            return build_mask(sa) && build_mask(sb);
        };
        return run_window(make, o.at, o.vs, o.step, o.frames, o.out);
    }

    // One placement is wrapped in a vector so that the table, report and picture code of the
    // built-in scene serves here too.
    const std::vector<Frame> frames{make_frame("1", a, b, o.at, o.vs, o.step)};
    const std::string title = "kolumet42 " + std::string(ko_lumet_version_str()) + "  -  " +
                              a.name + " vs " + b.name;
    const std::string subtitle = "A at " + pair(o.at) + ", B at " + pair(o.vs) + ", step " +
                                 pair(o.step) + ", depth " + std::to_string(a.depth());
    const Layout l = plan_layout(a, b, frames, 1, 4, 900, 700, title, subtitle);
    // Positions may reach 16777216 either way, far more than a picture can span, so the planned
    // size is tested before the table is printed or a canvas is allocated.
    if (l.width > max_picture_side || l.height > max_picture_side)
        bad_input("the sprites lie too far apart to draw (a %dx%d picture; at most %d a side)",
                  l.width, l.height, max_picture_side);

    printf("A: %s, %dx%d, %d-bit, at %s\n", o.files[0].c_str(), a.w(), a.h(), a.depth(),
           pair(o.at).c_str());
    printf("B: %s, %dx%d, %d-bit, at %s\n\n", o.files[1].c_str(), b.w(), b.h(), b.depth(),
           pair(o.vs).c_str());
    print_table_header(stdout, "A", "B", o.step);
    print_table_row(stdout, frames[0]);
    printf("\n");
    const int status = report_agreement(frames);
    // A picture that cannot be rendered gives 1 even when the answers agree; otherwise the
    // agreement decides the exit status.
    if (!write_picture(l, a, b, frames, title, subtitle, o.out)) return 1;
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    // Arguments are parsed before Allegro starts, so --help and bad options are answered even
    // where it cannot start.
    const Options o = parse_args(argc, argv);

    // The window is the one mode that needs a system driver. The others draw in memory bitmaps, so
    // SYSTEM_NONE lets them run without a display.
    if (o.window) {
        if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) {
            fprintf(stderr, "kolumet-demo: cannot start Allegro for a window (is DISPLAY set?)%s%s\n",
                    allegro_error[0] ? ": " : "", allegro_error);
            return 1;
        }
    } else if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "kolumet-demo: cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
    // Files keep the colour depth they were saved with, so that two files of
    // different depths are told apart instead of silently converted.
    set_color_conversion(COLORCONV_NONE);
    // Has to come before any image is loaded, because load_bitmap finds its loader by the
    // registered extension.
    register_png_file_type();

    // parse_args has already refused conflicting modes, so the order matters mainly for files:
    // they are tested before window because run_files handles its own window mode.
    if (o.field) return run_field(o.out);
    if (o.spin) return run_spin(o.out);
    if (!o.sprites_dir.empty()) return write_sprites(o.sprites_dir);
    if (!o.files.empty()) return run_files(o);
    if (o.window) {
        // Filled by make, which captures them by reference, so they hold zeros until it has run
        // once.
        Point start{0, 0}, rock_at{0, 0}, step{0, 0};
        const SpriteMaker make = [&](Sprite &ship, Sprite &rock) {
            Scene sc;
            if (!make_scene(o.depth, sc)) {
                fprintf(stderr, "kolumet-demo: cannot build the scene at depth %d\n", o.depth);
                return false;
            }
            // Start where the scene first collides, so the first frame shows it.
            start = sc.ship_at.back();
            // Takes the first frame whose solid pixels overlap; when there is none, start keeps
            // the ship's last position set above.
            for (const Frame &f : scene_frames(sc))
                if (f.answers.pixels_bmp) {
                    start = f.a_at;
                    break;
                }
            rock_at = sc.rock_at, step = sc.step;
            // The sprites are moved out because sc ends with this call. This must follow
            // scene_frames, which still reads them from sc.
            ship = std::move(sc.ship);
            rock = std::move(sc.rock);
            return true;
        };
        // This first call does two jobs: it stops with status 1 before a window opens if the scene
        // cannot be built, and it sets the start, rock position and step passed on the next line.
        Sprite probe_a, probe_b;
        if (!make(probe_a, probe_b)) return 1;
        return run_window(make, start, rock_at, step, o.frames, o.out);
    }
    return run_scene(o);
}
// Allegro 4 requires this macro after main; on some platforms it supplies the entry point that the
// system calls.
END_OF_MAIN()
