/*
 * Hands the command line to app::RunProgram and returns its exit code.
 */
#include "app/Application.h"

int main(int argc, char** argv) { return app::RunProgram(argc, argv); }
