/*
 * Creates the QApplication that run_application() needs and returns its exit code.
 */
#include "main/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return run_application();
}
