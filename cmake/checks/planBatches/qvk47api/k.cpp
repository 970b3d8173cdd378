// Its helper is another source's: beside h.cpp its call would take h.cpp's
// file-local function instead.
int twice(long v);
int useK() { return twice(1); }
