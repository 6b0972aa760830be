// The process's entry: the framework runs the program's application object.
#include "platform/afx/afx.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
