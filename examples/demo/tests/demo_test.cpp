// kolumet-demo run as a user runs it: its exit status, what it prints, and
// the pictures it writes.  The printed answers are held against a per-pixel
// reference worked out here on the same sprites.
#include <gtest/gtest.h>

#include <allegro.h>
#include <loadpng.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "picture.h"
#include "reference.h"
#include "scene.h"

using namespace demo;

namespace {

// The same answers from the test suite's own per-pixel reference, which
// shares no code with the demo's.
Answers suite_reference(const Sprite &a, const Sprite &b, Point pa, Point pb, Point v) {
    BITMAP *ba = a.bmp.get(), *bb = b.bmp.get();
    const LUMET_MASK *ma = a.mask.get(), *mb = b.mask.get();
    Answers r;
    r.boxes = std::max(pa.x, pb.x) < std::min(pa.x + a.w(), pb.x + b.w()) &&
              std::max(pa.y, pb.y) < std::min(pa.y + a.h(), pb.y + b.h());
    r.pixels_bmp = ref::pp_collision(ba, bb, pa.x, pa.y, pb.x, pb.y);
    r.pixels_mask = ref::ppmask_collision(ma, mb, pa.x, pa.y, pb.x, pb.y);
    r.forward_bmp = ref::pp_amount(ba, bb, pa.x, pa.y, pb.x, pb.y, v.x, v.y);
    r.forward_mask = ref::ppmask_amount(ma, mb, pa.x, pa.y, pb.x, pb.y, v.x, v.y);
    r.back_bmp = ref::pp_amount(ba, bb, pa.x, pa.y, pb.x, pb.y, -v.x, -v.y);
    r.back_mask = ref::ppmask_amount(ma, mb, pa.x, pa.y, pb.x, pb.y, -v.x, -v.y);
    return r;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs a shell command line with stdout and stderr captured.
Outcome run(const std::string &cmd) {
    const std::string o = "demo_test_stdout.txt", e = "demo_test_stderr.txt";
    const int raw = system(("(" + cmd + ") >" + o + " 2>" + e + " </dev/null").c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(o);
    r.err = slurp(e);
    return r;
}

Outcome demo_run(const std::string &args) { return run(std::string(KOLUMET_DEMO_PATH) + " " + args); }

// One parsed table row.
struct Row {
    std::string label;
    Point a_at{0, 0}, b_at{0, 0};
    Answers answers{};
    std::string reference;
};

int parse_count(const std::string &s) { return s == "never" ? KO_NO_SEPARATION : std::stoi(s); }

bool parse_point(const std::string &s, Point &p) {
    return sscanf(s.c_str(), "(%d,%d)", &p.x, &p.y) == 2;
}

// The rows of the answer table: the lines after the two header lines, up to
// the first empty line.
std::vector<Row> parse_table(const std::string &out) {
    std::vector<Row> rows;
    std::istringstream in(out);
    std::string line;
    bool in_table = false;
    int header_lines = 0;
    while (std::getline(in, line)) {
        if (line.rfind("frame ", 0) == 0) {
            in_table = true;
            header_lines = 1;
            continue;
        }
        if (!in_table) continue;
        if (header_lines == 1) {
            header_lines = 2;
            continue;
        }
        if (line.empty()) break;
        std::istringstream f(line);
        Row r;
        std::string a, b, boxes, bmp, mask, fb, fm, bb, bm;
        f >> r.label >> a >> b >> boxes >> bmp >> mask >> fb >> fm >> bb >> bm >> r.reference;
        EXPECT_TRUE(f && parse_point(a, r.a_at) && parse_point(b, r.b_at)) << "row: " << line;
        r.answers = Answers{boxes == "yes", bmp == "yes", mask == "yes", parse_count(fb),
                            parse_count(fm),    parse_count(bb), parse_count(bm)};
        rows.push_back(r);
    }
    return rows;
}

void expect_png(const std::string &path, int w, int h) {
    PALETTE pal;
    BITMAP *b = load_png(path.c_str(), pal);
    ASSERT_NE(b, nullptr) << path << " is not a readable PNG";
    EXPECT_EQ(b->w, w);
    EXPECT_EQ(b->h, h);
    destroy_bitmap(b);
}

class DemoTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // CTest runs each test as its own process, perhaps at the same time:
        // each works in a directory of its own.
        dir = "demo-test-" + std::to_string(getpid());
        ASSERT_EQ(system(("rm -rf " + dir + " && mkdir " + dir).c_str()), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        install_allegro(SYSTEM_NONE, &errno, atexit);
        set_color_conversion(COLORCONV_NONE);
        register_png_file_type();
        // Image files of the scene's sprites at two depths.
        Scene s8, s24;
        ASSERT_TRUE(make_scene(8, s8));
        ASSERT_TRUE(make_scene(24, s24));
        ASSERT_EQ(save_bitmap("ship8.bmp", s8.ship.bmp.get(), s8.ship.pal), 0);
        ASSERT_EQ(save_bitmap("rock8.pcx", s8.rock.bmp.get(), s8.rock.pal), 0);
        ASSERT_EQ(save_bitmap("ship24.png", s24.ship.bmp.get(), nullptr), 0);
        ASSERT_EQ(save_bitmap("rock24.tga", s24.rock.bmp.get(), nullptr), 0);
        std::ofstream("junk.bmp") << "this is not a bitmap\n";
        std::ofstream("picture.gif") << "GIF89a";
    }

    // The pictures stay behind only when something failed, to be looked at.
    static void TearDownTestSuite() {
        if (chdir("..") == 0 && !::testing::UnitTest::GetInstance()->Failed())
            EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
    }

    static std::string dir;
};

std::string DemoTest::dir;

// The built-in scene at every depth: the table comes out, the answers are the
// reference's, the scene shows boxes that overlap without pixels touching as
// well as real hits, and the picture has the planned size.
TEST_F(DemoTest, SceneAnswersAgreeWithReferenceAtEveryDepth) {
    std::vector<Row> first;
    for (int depth : scene_depths) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const std::string png = "scene" + std::to_string(depth) + ".png";
        remove(png.c_str());
        const Outcome r = demo_run("--depth " + std::to_string(depth) + " --out " + png);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");

        Scene sc;
        ASSERT_TRUE(make_scene(depth, sc));
        const std::vector<Row> rows = parse_table(r.out);
        ASSERT_EQ(rows.size(), sc.ship_at.size()) << r.out;
        bool boxes_only = false, hit = false, pushed_back = false;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("frame " + rows[i].label);
            EXPECT_EQ(rows[i].a_at, sc.ship_at[i]);
            EXPECT_EQ(rows[i].b_at, sc.rock_at);
            const Answers want =
                ask_reference(sc.ship, sc.rock, sc.ship_at[i], sc.rock_at, sc.step);
            const Answers &got = rows[i].answers;
            EXPECT_TRUE(got == want)
                << "printed: boxes " << got.boxes << " bmp " << got.pixels_bmp << " mask "
                << got.pixels_mask << " fwd " << got.forward_bmp << "/" << got.forward_mask
                << " back " << got.back_bmp << "/" << got.back_mask
                << "\nreference: boxes " << want.boxes << " pixels " << want.pixels_bmp
                << " fwd " << want.forward_bmp << " back " << want.back_bmp;
            EXPECT_TRUE(got == suite_reference(sc.ship, sc.rock, sc.ship_at[i], sc.rock_at,
                                               sc.step))
                << "differs from the test suite's reference";
            EXPECT_EQ(rows[i].reference, "agrees");
            boxes_only = boxes_only || (got.boxes && !got.pixels_bmp);
            hit = hit || got.pixels_bmp;
            pushed_back = pushed_back || got.back_bmp > 1;
            if (!first.empty()) EXPECT_TRUE(got == first[i].answers) << "differs from depth 8";
        }
        EXPECT_TRUE(boxes_only) << "no frame where the boxes overlap but the pixels do not";
        EXPECT_TRUE(hit) << "no frame where the pixels collide";
        EXPECT_TRUE(pushed_back) << "no frame that needs more than one step back";
        EXPECT_NE(r.out.find("Same answers at colour depths 8, 15, 16, 24 and 32."),
                  std::string::npos);
        if (first.empty()) first = rows;

        BulletScene bs;
        ASSERT_TRUE(make_bullet_scene(depth, bs));
        std::string title, subtitle;
        const Layout l = plan_scene_picture(sc, scene_frames(sc), bs, depth, title, subtitle);
        expect_png(png, l.width, l.height);
    }
}

// The rows of the bullet table: after its header line, up to an empty line.
struct ShotRow {
    std::string label, at, frame_test, contact, touches, touches_in_bullet, area, reference;
};

std::vector<std::string> split(const std::string &line) {
    std::istringstream f(line);
    std::vector<std::string> w;
    std::string s;
    while (f >> s) w.push_back(s);
    return w;
}

std::vector<ShotRow> parse_shots(const std::string &out) {
    std::vector<ShotRow> rows;
    std::istringstream in(out);
    std::string line;
    bool in_table = false;
    while (std::getline(in, line)) {
        if (line.rfind("shot ", 0) == 0) {
            in_table = true;
            continue;
        }
        if (!in_table) continue;
        if (line.empty()) break;
        // "4  (128,30)  miss  step 3 at (140,30)  (150,31)  (10,1)  5  agrees",
        // or with "-" for each of the sweep's answers, after the header's
        // second line, which names the two coordinates of the touch.
        const std::vector<std::string> w = split(line);
        if (w == std::vector<std::string>{"world", "bullet"}) continue;
        ShotRow r;
        if (w.size() == 8) {
            r = ShotRow{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
        } else if (w.size() == 11 && w[3] == "step" && w[5] == "at") {
            r = ShotRow{w[0], w[1], w[2], w[4] + " " + w[6], w[7], w[8], w[9], w[10]};
        } else {
            ADD_FAILURE() << "row: " << line;
            continue;
        }
        rows.push_back(r);
    }
    return rows;
}

std::string at_text(int64_t x, int64_t y) {
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// The bullet scene at every depth: the test at each frame misses the wall,
// the sweep finds the hit, and every printed answer is the test suite's
// reference worked out here: first contact by trying every sub-step, the
// contact point and area pixel by pixel.
TEST_F(DemoTest, BulletSceneFindsTheHitThatFramesMiss) {
    for (int depth : scene_depths) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const Outcome r = demo_run("--depth " + std::to_string(depth) + " --out bullet.png");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        BulletScene bs;
        ASSERT_TRUE(make_bullet_scene(depth, bs));
        const std::vector<ShotRow> rows = parse_shots(r.out);
        ASSERT_EQ(static_cast<int>(rows.size()), bs.frames) << r.out;
        const LUMET_MASK *mb = bs.bullet.mask.get(), *mw = bs.wall.mask.get();
        const Point w = bs.wall_at;
        int contacts = 0;
        for (int f = 0; f < bs.frames; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f + 1));
            const ShotRow &row = rows[f];
            const int64_t x = bs.start.x + int64_t{f} * bs.velocity.x;
            const int64_t y = bs.start.y + int64_t{f} * bs.velocity.y;
            EXPECT_EQ(row.at, at_text(x, y));
            EXPECT_EQ(row.frame_test, "miss") << "the per-frame test should not see the wall";
            EXPECT_EQ(ref::ppmask_collision(mb, mw, x, y, w.x, w.y), 0);
            const int64_t k = ref::first_contact(
                [&](int64_t px, int64_t py) {
                    return ref::ppmask_collision(mb, mw, px, py, w.x, w.y);
                },
                x, y, bs.substep.x, bs.substep.y, bs.substeps - 1);
            EXPECT_EQ(row.reference, "agrees");
            if (k < 0) {
                EXPECT_EQ(row.contact, "-");
                EXPECT_EQ(row.area, "-");
                continue;
            }
            ++contacts;
            const int64_t cx = x + k * bs.substep.x, cy = y + k * bs.substep.y;
            const ref::Overlap o = ref::mask_overlap(mb, mw, cx, cy, w.x, w.y);
            EXPECT_EQ(row.contact, std::to_string(k) + " " + at_text(cx, cy));
            EXPECT_EQ(row.touches, at_text(cx + o.first_x, cy + o.first_y));
            EXPECT_EQ(row.touches_in_bullet, at_text(o.first_x, o.first_y));
            EXPECT_EQ(row.area, std::to_string(o.area));
            EXPECT_GT(o.area, 0);
        }
        EXPECT_EQ(contacts, 1) << "the bullet should hit the wall in exactly one frame's sweep";
        EXPECT_NE(r.out.find("first_contact finds the hit in frame"), std::string::npos) << r.out;
    }
}

TEST_F(DemoTest, DefaultRunWritesDemoPngAndNamesItOnce) {
    remove("demo.png");
    const Outcome r = demo_run("");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists("demo.png"));
    const size_t first = r.out.find("demo.png");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(r.out.find("demo.png", first + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Picture: "), std::string::npos);
}

// Two image files of one depth, in each format pair: the printed answers are
// the reference's on the files as Allegro loads them.
TEST_F(DemoTest, ImageFilesAnswerLikeTheReference) {
    struct Case {
        const char *a, *b;
        Point at, vs, step;
    };
    const Case cases[] = {
        {"ship8.bmp", "rock8.pcx", {40, 48}, {60, 12}, {3, 1}},
        {"ship8.bmp", "rock8.pcx", {0, 0}, {60, 12}, {1, 0}},     // apart
        {"ship24.png", "rock24.tga", {37, 48}, {60, 12}, {-2, 5}},
        {"ship24.png", "rock24.tga", {70, 40}, {60, 12}, {0, 0}},  // no step: never
    };
    for (const Case &c : cases) {
        const std::string args = std::string(c.a) + " " + c.b + " --at " +
                                 std::to_string(c.at.x) + "," + std::to_string(c.at.y) +
                                 " --vs " + std::to_string(c.vs.x) + "," +
                                 std::to_string(c.vs.y) + " --step " +
                                 std::to_string(c.step.x) + "," + std::to_string(c.step.y) +
                                 " --out files.png";
        SCOPED_TRACE(args);
        remove("files.png");
        const Outcome r = demo_run(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<Row> rows = parse_table(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;

        Sprite a, b;
        a.bmp.reset(load_bitmap(c.a, a.pal));
        b.bmp.reset(load_bitmap(c.b, b.pal));
        ASSERT_TRUE(a.bmp && b.bmp);
        EXPECT_TRUE(rows[0].answers == ask_reference(a, b, c.at, c.vs, c.step));
        EXPECT_TRUE(exists("files.png"));
    }
}

// --write-sprites makes the directory and writes the scene's ship and rock,
// which load back at 8 bits with the same pixels, so that the image-file
// mode can be tried on them.
TEST_F(DemoTest, WriteSpritesWritesTheScenesSprites) {
    const Outcome r = demo_run("--write-sprites sprites");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Scene sc;
    ASSERT_TRUE(make_scene(8, sc));
    const std::pair<const char *, const Sprite *> files[] = {{"sprites/ship.bmp", &sc.ship},
                                                             {"sprites/rock.pcx", &sc.rock}};
    for (const auto &[path, sprite] : files) {
        SCOPED_TRACE(path);
        EXPECT_NE(r.out.find(std::string("Wrote ") + path), std::string::npos) << r.out;
        PALETTE pal;
        BITMAP *b = load_bitmap(path, pal);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(bitmap_color_depth(b), 8);
        ASSERT_EQ(b->w, sprite->w());
        ASSERT_EQ(b->h, sprite->h());
        int differ = 0;
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < b->w; ++x)
                differ += getpixel(b, x, y) != getpixel(sprite->bmp.get(), x, y);
        EXPECT_EQ(differ, 0);
        destroy_bitmap(b);
    }
}

// Bad input: status 2, one line on stderr naming the fault, no picture and no
// leftover temporary file.
TEST_F(DemoTest, BadInputIsRefusedWithStatus2) {
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        {"missing.bmp rock8.pcx --at 0,0 --vs 1,1", "cannot open 'missing.bmp'"},
        {"ship8.bmp missing.pcx --at 0,0 --vs 1,1", "cannot open 'missing.pcx'"},
        {"junk.bmp rock8.pcx --at 0,0 --vs 1,1", "cannot read 'junk.bmp' as a BMP image"},
        {"picture.gif rock8.pcx --at 0,0 --vs 1,1", "unknown image format '.gif'"},
        {"ship8.bmp rock24.tga --at 0,0 --vs 1,1",
         "colour depths differ: 'ship8.bmp' is 8-bit, 'rock24.tga' is 24-bit"},
        {"ship8.bmp rock8.pcx --at 1,x --vs 1,1", "--at: malformed number '1,x'"},
        {"ship8.bmp rock8.pcx --at 0,0 --vs 7", "--vs: malformed number '7'"},
        {"ship8.bmp rock8.pcx --at 0,0 --vs 1,1 --step 1,,2", "--step: malformed number"},
        {"ship8.bmp rock8.pcx --at 0,0 --vs 99999999999,1", "--vs: malformed number"},
        {"ship8.bmp rock8.pcx --at 0,0", "need --at X1,Y1 and --vs X2,Y2"},
        {"ship8.bmp rock8.pcx --at 0,0 --vs 9000,0", "too far apart to draw"},
        {"ship8.bmp --at 0,0 --vs 1,1", "give two image files"},
        {"--depth 12", "--depth 12: choose 8, 15, 16, 24 or 32"},
        {"--depth eight", "--depth: malformed number 'eight'"},
        {"--frames 3", "--frames goes with --window"},
        {"--bogus", "unknown option '--bogus'"},
        {"--out", "--out needs a value"},
        {"--out no-such-dir/x.png", "cannot write 'no-such-dir/x.png'"},
        {"--write-sprites sprites ship8.bmp", "--write-sprites DIR takes no other option"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        remove("bad.png");
        const bool names_out = c.args.find("--out") != std::string::npos;
        const Outcome r = demo_run(c.args + (names_out ? "" : " --out bad.png"));
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.err.rfind("kolumet-demo: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(exists("bad.png"));
    }
    const Outcome ls = run("ls -a . no-such-dir 2>/dev/null | grep -c '\\.tmp' || true");
    EXPECT_EQ(ls.out, "0\n") << "a temporary picture was left behind";
}

// The window mode under a virtual X server: a few frames, then a screenshot
// that shows the colliding pixels in their highlight colour.
TEST_F(DemoTest, WindowModeRendersUnderXvfb) {
    if (run("command -v xvfb-run").status != 0)
        GTEST_SKIP() << "xvfb-run is not installed (Debian packages xvfb and xauth); "
                        "the window mode is not tested here";
    remove("window.png");
    const Outcome r = run("timeout 120 xvfb-run -a " + std::string(KOLUMET_DEMO_PATH) +
                      " --window --frames 4 --out window.png");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<Row> rows = parse_table(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(rows[0].reference, "agrees");
    EXPECT_TRUE(rows[0].answers.pixels_bmp) << "the window opens on a colliding frame";

    PALETTE pal;
    BITMAP *shot = load_png("window.png", pal);
    ASSERT_NE(shot, nullptr);
    EXPECT_GE(shot->w, 300);
    int hits = 0;
    for (int y = 0; y < shot->h; ++y)
        for (int x = 0; x < shot->w; ++x) {
            const int c = getpixel(shot, x, y);
            const int d = bitmap_color_depth(shot);
            hits += getr_depth(d, c) == 0xff && getg_depth(d, c) == 0x2e &&
                    getb_depth(d, c) == 0x63;
        }
    destroy_bitmap(shot);
    EXPECT_GT(hits, 0) << "no highlighted collision pixel in the screenshot";
}

// The spinning rock's answers come from its turned masks; the scene checks
// each against rotate_sprite's drawing and says so.
TEST_F(DemoTest, SpinSceneAgreesWithTheDrawing) {
    remove("spin_test.png");
    const Outcome r = demo_run("--spin --out spin_test.png");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Every answer agrees with rotate_sprite's drawing."), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("hits ship"), std::string::npos) << r.out;
    EXPECT_TRUE(exists("spin_test.png"));
    EXPECT_EQ(demo_run("--spin --field").status, 2);
}

}  // namespace
