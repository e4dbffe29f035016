// A command module that exports something, but not the command's entry.
extern "C" __attribute__((visibility("default"))) int notTheEntry(void)
{
    return 0;
}
