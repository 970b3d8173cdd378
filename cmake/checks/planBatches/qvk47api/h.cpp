namespace qv {
struct Plain {
    static int member() { return 8; }
};
int plainH() { return Plain::member(); }
}
