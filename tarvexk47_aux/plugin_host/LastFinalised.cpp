// Loaded by a host after the driver's libraries, so that the end of the
// process finalises it after them (and after the libraries they brought):
// its destructor function runs what the host armed, while every library of
// the driver is already finalised and the process has not ended yet.
extern "C" {

using QvAtLastFini = void (*)();

namespace {
QvAtLastFini gAtFini = nullptr;
}

__attribute__((visibility("default"))) void qvaux_lastFinalised_arm(QvAtLastFini atFini) {
    gAtFini = atFini;
}

__attribute__((destructor)) static void qvaux_lastFinalised_run() {
    if (gAtFini != nullptr)
        gAtFini();
}

} // extern "C"
