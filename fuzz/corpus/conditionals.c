#ifndef PORT_H
#define PORT_H
#ifdef WIN32
int open_port(HANDLE h) {
#elif defined(UNIX)
int open_port(int fd) {
#else
int open_port(void) {
#endif
    return 0;
}
#if 0
} } }
#endif /* ifdef PORT_H */
#endif
