/*
 * Hands the arguments after the program's name to run and returns its status.
 */
#include "showtool.h"

int main(int argc, char** argv) {
    return showtool::run(showtool::Args(argv + 1, argv + argc));
}
