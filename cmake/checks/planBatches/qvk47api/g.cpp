namespace qv {
int plainG() { return 7; }
}
