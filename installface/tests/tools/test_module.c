/* A module that does nothing: a program loads it so that its file shows among the program's
 * mapped files. */
__attribute__((visibility("default"))) int installface_test_module_loaded(void) { return 1; }
