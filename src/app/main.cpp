/*
 * Hands the command line to QuillfieldApp::run and returns its result.
 */
#include "app/QuillfieldApp.h"

int main(int argc, char** argv)
{
    return tarnwick::QuillfieldApp::run(argc, argv);
}
