namespace qv {
namespace {
int shared(long v) { return static_cast<int>(v); }
} // namespace
} // namespace qv
