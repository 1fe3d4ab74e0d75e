// The module entry routine of quillet.dll. The library has nothing to set up
// or release, so it accepts every loader notification (process and thread
// attach and detach) and reads none of its arguments. Thread notifications
// stay on: nothing here asks the loader to stop them.
extern "C" int __stdcall DllMain(void *, unsigned long, void *)
{
    return 1;
}
