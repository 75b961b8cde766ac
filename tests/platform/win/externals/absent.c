/* absent.c - the library needsdll.qze imports from, never put beside it. */
__declspec(dllexport) int absent_function(void) { return 0; }
