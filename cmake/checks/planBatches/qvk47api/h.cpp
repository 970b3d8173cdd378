/*
 * Pairs a static member function, which has external linkage, with twice, which its unnamed
 * namespace keeps file-local.
 */
namespace qv {
struct Plain {
    static int member() { return 8; }
};
int plainH() { return Plain::member(); }
}
namespace {
[[nodiscard]] int twice(int v) { return 2 * v; }
} // namespace
int useH() { return twice(4); }
