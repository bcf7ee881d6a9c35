# The C library's heaps of a running process by thread: for each heap (glibc arena), the threads that
# allocate from it, the memory it holds from the system, what of it is free inside, and so what is in
# use. Stops the process for a moment (gdb, with the C library's debugging symbols, libc6-dbg):
#
#     gdb -p <pid> -batch -x bench/app_soak/heap_by_thread.py
#
# It asks the process itself for malloc_info() and reads each thread's thread_arena.
import os
import re
import tempfile

import gdb

arenas = []
first = gdb.parse_and_eval("&main_arena")
arena = first
while True:
    arenas.append(int(arena))
    arena = arena["next"]
    if int(arena) == int(first):
        break

users = {a: [] for a in arenas}
for thread in gdb.selected_inferior().threads():
    thread.switch()
    try:
        mine = int(gdb.parse_and_eval("(long)thread_arena"))
    except gdb.error:
        mine = 0
    users.setdefault(mine, []).append("%s(%d)" % (thread.name or "?", thread.ptid[1]))

path = os.path.join(tempfile.gettempdir(), "heap_by_thread.%d.xml" % gdb.selected_inferior().pid)
gdb.execute('call (void)malloc_info(0, (void*)fopen("%s", "w"))' % path, to_string=True)
gdb.execute("call (int)fflush(0)", to_string=True)
text = open(path).read()
os.unlink(path)

heaps = re.findall(r'<heap nr="(\d+)">(.*?)</heap>', text, re.S)
total_use = 0
print("%-4s %9s %9s %9s  threads" % ("heap", "system", "free", "in use"))
for nr, body in heaps:
    fast = sum(int(x) for x in re.findall(r'<total type="fast" count="\d+" size="(\d+)"', body))
    rest = sum(int(x) for x in re.findall(r'<total type="rest" count="\d+" size="(\d+)"', body))
    system = int(re.search(r'<system type="current" size="(\d+)"', body).group(1))
    in_use = system - fast - rest
    total_use += in_use
    who = users.get(arenas[int(nr)], []) if int(nr) < len(arenas) else []
    print("%-4s %8.1fM %8.1fM %8.1fM  %s" % (nr, system / 2**20, (fast + rest) / 2**20, in_use / 2**20,
                                           " ".join(who[:8]) + (" +%d" % (len(who) - 8) if len(who) > 8 else "")))
mmapped = re.search(r'<total type="mmap" count="(\d+)" size="(\d+)"', text)
print("in use in heaps %.1fM; mmapped blocks %s, %.1fM; threads on no heap yet: %s"
      % (total_use / 2**20, mmapped.group(1), int(mmapped.group(2)) / 2**20, " ".join(users.get(0, [])) or "none"))
