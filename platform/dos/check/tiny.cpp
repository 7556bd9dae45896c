// The smallest program the DOS start-up can run.
int main(int argc, char**) { return argc > 1; }
