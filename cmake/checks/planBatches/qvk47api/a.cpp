// "namespace {" in a comment is no scope.
namespace {
int helper(int x) { return x; }
} // namespace
int useA() { return helper(1); }
