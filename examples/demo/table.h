// The answer table printed on standard output, one row per placement.
#ifndef KOLUMET_DEMO_TABLE_H
#define KOLUMET_DEMO_TABLE_H

#include <stdio.h>

#include <string>

#include "picture.h"

namespace demo {

void print_table_header(FILE *out, const std::string &a_name, const std::string &b_name,
                        Point step);
void print_table_row(FILE *out, const Frame &f);

// The bullet scene's table: one row per frame, and the sweep's contact.
void print_shot_header(FILE *out, const BulletScene &scene);
void print_shot_row(FILE *out, const Shot &s);

}  // namespace demo

#endif
