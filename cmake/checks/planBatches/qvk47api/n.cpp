namespace {
struct Kelvin { double value; };
// A file-local operator, which any expression of another source may call.
bool operator<(Kelvin a, Kelvin b) { return a.value < b.value; }
} // namespace
bool colderN(double a, double b) { return Kelvin{a} < Kelvin{b}; }
