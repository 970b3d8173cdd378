/*
 * Returns a string whose type name resolves through a file-wide using-directive.
 */
#include <string>
using namespace std;
string name() { return "d"; }
