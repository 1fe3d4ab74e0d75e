// A library that lacks quillet's functions, for the example hosts to refuse.
extern "C" int notQuillet() { return 0; }
