// Names of the program's own that the kit also has inside: a function of C
// linkage and functions of a namespace kit.  A kit that showed its insides
// would make the program fail to link ("multiple definition").
extern "C" void RemoveAndEnd(int) {}

namespace kit {
void Shutdown() {}
void AskApplicationToQuit() {}
int DisplayBackends() { return 0; }
}  // namespace kit
