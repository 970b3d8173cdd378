// Calls a file-local function and returns a string that only spells out a namespace.
static int other() { return 1; }
int useC() { return other(); }
const char* text() { return "namespace { int helper(int); }"; }
