// The bridge executable: started by the browser as a native-messaging host.
int main() { return 0; }
