// Placeholder until the stand-in server is built.
int main() { return 0; }
