// The program's entry. Until the driver lands, it only starts and ends with status 0.
int main() { return 0; }
