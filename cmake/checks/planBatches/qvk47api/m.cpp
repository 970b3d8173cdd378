/*
 * Defines a file-local qv::sem_unlink, which keepM's unqualified call finds ahead of a global one.
 */
namespace qv {
namespace {
int sem_unlink(const char*) { return 0; }
} // namespace
int keepM() { return sem_unlink("m"); }
}
