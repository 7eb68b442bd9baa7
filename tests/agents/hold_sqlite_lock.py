"""Another program holding a SQLite file, as an office program may: hold_sqlite_lock.py <file>
<read|write|exclusive> <seconds> [statement]. Commits the statement when given, takes the lock at
once, prints "held", then keeps it until a line arrives on its input ("released") or the seconds
have passed ("expired"), and commits.

read: a read transaction; write: a write transaction that changes agent B02's Nome (when there is
one) to "scritto dall'ufficio"; exclusive: an exclusive transaction."""

import select
import sqlite3
import sys

path, kind, hold = sys.argv[1], sys.argv[2], float(sys.argv[3])
db = sqlite3.connect(path, isolation_level=None, timeout=10)
if len(sys.argv) > 4:
    db.execute(sys.argv[4])
if kind == "read":
    db.execute("BEGIN")
    db.execute("SELECT count(*) FROM Users").fetchall()
elif kind == "write":
    db.execute("BEGIN IMMEDIATE")
    db.execute("UPDATE Users SET Nome = 'scritto dall''ufficio' WHERE Agente = 'B02'")
else:
    db.execute("BEGIN EXCLUSIVE")
print("held", flush=True)
ready, _, _ = select.select([sys.stdin], [], [], hold)
print("released" if ready else "expired", flush=True)
db.execute("COMMIT")
db.close()
