/*
 * Prints the demo's two result tables as padded text on a stream the caller chooses. Each header
 * function repeats the column widths of its row function, so a width has to change in both. Small
 * helpers turn points, flags and counts into strings, which live until the fprintf call that uses
 * them ends.
 */
#include "table.h"

namespace demo {
namespace {

// Written without spaces, so a point stays one word for a reader that splits rows at blanks, as
// the demo's test does.
std::string at(Point p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

std::string yes_no(int v) { return v ? "yes" : "no"; }

std::string count(int k) { return k == KO_NO_SEPARATION ? "never" : std::to_string(k); }

}  // namespace

void print_table_header(FILE *out, const std::string &a_name, const std::string &b_name,
                        Point step) {
    const std::string fwd = "push +" + at(step), back = "push -" + at(step);
    // Each push title is 13 wide to span two columns of 6 and the blank between them, which the
    // second line names.
    fprintf(out, "%-6s %-10s %-10s %-6s %-8s %-6s %-13s %-13s %s\n", "frame",
            (a_name + " at").c_str(), (b_name + " at").c_str(), "boxes", "bitmaps", "masks",
            fwd.c_str(), back.c_str(), "reference");
    fprintf(out, "%-6s %-10s %-10s %-6s %-8s %-6s %-6s %-6s %-6s %-6s\n", "", "", "", "", "",
            "", "bmp", "mask", "bmp", "mask");
}

void print_table_row(FILE *out, const Frame &f) {
    const Answers &r = f.answers;
    fprintf(out, "%-6s %-10s %-10s %-6s %-8s %-6s %-6s %-6s %-6s %-6s %s\n", f.label.c_str(),
            at(f.a_at).c_str(), at(f.b_at).c_str(), yes_no(r.boxes).c_str(),
            yes_no(r.pixels_bmp).c_str(), yes_no(r.pixels_mask).c_str(),
            count(r.forward_bmp).c_str(), count(r.forward_mask).c_str(),
            count(r.back_bmp).c_str(), count(r.back_mask).c_str(),
            f.agrees ? "agrees" : "MISMATCH");
}

void print_shot_header(FILE *out, const BulletScene &sc) {
    const std::string sweep = "sweep " + std::to_string(sc.substeps) + " x " + at(sc.substep);
    // Where it touches: the pixel in the world, and the same pixel in the
    // bullet's own coordinates, as overlap_point answers it.
    fprintf(out, "%-6s %-10s %-11s %-22s %-10s %-10s %-6s %s\n", "shot", "bullet at",
            "frame test", sweep.c_str(), "touch:", "", "area", "reference");
    fprintf(out, "%-6s %-10s %-11s %-22s %-10s %-10s\n", "", "", "", "", "world", "bullet");
}

void print_shot_row(FILE *out, const Shot &s) {
    const std::string contact =
        s.contact < 0 ? "-" : "step " + std::to_string(s.contact) + " at " + at(s.contact_at);
    // Taking the bullet's corner from the world pixel gives its own pixel: (150,32) minus (140,30)
    // is (10,2). Without a contact the result is not shown.
    const Point local{s.touch.x - s.contact_at.x, s.touch.y - s.contact_at.y};
    fprintf(out, "%-6s %-10s %-11s %-22s %-10s %-10s %-6s %s\n", s.label.c_str(),
            at(s.at).c_str(), s.frame_hit ? "hit" : "miss", contact.c_str(),
            s.contact < 0 ? "-" : at(s.touch).c_str(), s.contact < 0 ? "-" : at(local).c_str(),
            s.contact < 0 ? "-" : std::to_string(s.area).c_str(), s.agrees ? "agrees" : "MISMATCH");
}

}  // namespace demo
