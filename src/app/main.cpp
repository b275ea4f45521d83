/*
 * Passes the command line to TarnwickApp::run, whose result becomes the exit code.
 */
#include "app/TarnwickApp.h"

int main(int argc, char** argv)
{
    return tarnwick::TarnwickApp::run(argc, argv);
}
