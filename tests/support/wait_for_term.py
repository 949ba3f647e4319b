# Runs until SIGTERM, noting each SIGINT and SIGTERM on a line of its own in the file
# argv[1]; creates argv[2] once the handlers are in place. The stand-ins exec this
# instead of trapping in bash, which can drop one of two signals that arrive together.
import signal
import sys
import time

signals_file, ready_file = sys.argv[1], sys.argv[2]
names = {signal.SIGINT: "INT", signal.SIGTERM: "TERM"}
terminated = False


def note(number, frame):
    global terminated
    with open(signals_file, "a") as noted:
        noted.write(names[number] + "\n")
    if number == signal.SIGTERM:
        terminated = True


signal.signal(signal.SIGINT, note)
signal.signal(signal.SIGTERM, note)
# Started from a terminal, a child the check has released (and not waited for) gets SIGHUP
# when the check, the session leader, dies: it would die before noting what came first.
signal.signal(signal.SIGHUP, signal.SIG_IGN)
open(ready_file, "w").close()
while not terminated:
    time.sleep(0.01)
sys.exit(143)
