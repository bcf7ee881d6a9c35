/* A library without the application's entry points: the runner must refuse to run it. */
int velloquinUnrelated(void) { return 0; }
