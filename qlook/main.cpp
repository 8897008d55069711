#include "qlook/lookup.h"

int main(int argc, char** argv) { return QLook(argc, argv); }
