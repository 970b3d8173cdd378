// Puts an attribute ahead of static on a file-local function; useO returns 16 / 4 = 4.
__attribute__((unused)) static int quarter(int v) { return v / 4; }
int useO() { return quarter(16); }
