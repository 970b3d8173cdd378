namespace qv {
namespace {
// Another overload: in one batch with a.cpp it would take its calls.
int helper(long x) { return static_cast<int>(x) + 1; }
} // namespace
int useB() { return helper(1L); }
} // namespace qv
