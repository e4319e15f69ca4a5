"""Checks of a soak's ERP users (erp-user): no reminder twice, a held row waited for and then served once, every
publication recorded once, and the monitor holding no transaction for long."""

import datetime
import glob
import os
import re

MATCH_SECONDS = 20          # a workbook's new copy and its journal line lie this close together
LONGEST_TRANSACTION = 180   # seconds the monitor may keep one transaction open (a unit of work in progress)


def parse(text):
    return datetime.datetime.strptime(text[:19].replace("_", " "), "%Y-%m-%d %H:%M:%S")


def read_tsv(path, header=False):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as f:
        rows = [row.rstrip("\n").split("\t") for row in f if row.strip()]
    return rows[1:] if header else rows


def outbox_reminders(work):
    """(document, time written) of every reminder control file, from the outbox saved at the end."""
    found = []
    for path in glob.glob(os.path.join(work, "Email-saved", "*", "*.cfe")):
        match = re.match(r"Aviso de Vencto - (\d+) - (\d{14})\.cfe$", os.path.basename(path))
        if match:
            found.append((match.group(1), datetime.datetime.strptime(match.group(2), "%Y%m%d%H%M%S")))
    return found


def check(work, logs, journal, faults, failures, ended_at):
    actions = read_tsv(os.path.join(logs, "erp-user.tsv"))
    rounds = []
    for row in actions:
        time, kind = parse(row[0]), row[1]
        if kind == "reset":
            rounds.append({"start": time, "documents": row[2:4], "held": None, "name": None, "released": None})
        elif kind == "hold" and rounds:
            rounds[-1]["held"], rounds[-1]["document"], rounds[-1]["name"] = time, row[2], row[3]
        elif kind == "release" and rounds:
            rounds[-1]["released"] = time
    print("\nERP users (erp-user):")
    for row in actions:
        if row[1] in ("documents", "reports", "stop"):
            print(f"  {row[0][11:]}  {row[1]}: {' '.join(row[2:])}")
    if not rounds:
        print("  no round ran")
        failures.append("the ERP users ran no round")
        return

    fault_windows = [(parse(f["from"]), parse(f["to"]) if f["to"] else datetime.datetime.max) for f in faults]
    reminders = outbox_reminders(work)
    for index, r in enumerate(rounds):
        until = rounds[index + 1]["start"] if index + 1 < len(rounds) else (ended_at or datetime.datetime.max)
        disturbed = any(start < until and r["start"] < end for start, end in fault_windows)
        print(f"  round {index + 1}: reset at {r['start']:%H:%M:%S}; held document {r.get('document')} and "
              f"\"{r['name']}\" from {r['held']:%H:%M:%S} to {r['released']:%H:%M:%S}"
              if r["held"] and r["released"] else f"  round {index + 1}: reset at {r['start']:%H:%M:%S} (no hold)")
        for document in r["documents"]:
            sent = sorted(t for d, t in reminders if d == document and r["start"] <= t < until)
            note = ", ".join(f"{t:%H:%M:%S}" for t in sent) or "none"
            print(f"    reminders for document {document}: {note}")
            if len(sent) > 1:
                failures.append(f"document {document} got {len(sent)} reminders in round {index + 1}")
            if disturbed or until == datetime.datetime.max:
                continue
            if not sent:
                failures.append(f"document {document} got no reminder in round {index + 1}")
            elif document == r.get("document") and r["released"] and sent[0] < r["released"]:
                failures.append(f"document {document} got its reminder while a user held it (round {index + 1})")
        # A fault in the round (a server restart) may end the user's session and with it the hold.
        if r["held"] and r["released"] and not disturbed:
            during = [l for l in journal if l.kind == "PUBLICACAO" and l.subject == r["name"] and l.status == "OK"
                      and r["held"] <= parse(l.time) < r["released"]]
            if during:
                failures.append(f"\"{r['name']}\" was published while a user held its row (round {index + 1})")

    # Every new copy of a workbook has its journal line, and every journal line its new copy.
    copies = [(parse(row[0]), row[1]) for row in read_tsv(os.path.join(logs, "published.tsv"), header=True)]
    first_seen = {}
    for time, name in copies:
        first_seen.setdefault(name, time)
    oks = [(parse(l.time), l.subject) for l in journal if l.kind == "PUBLICACAO" and l.status == "OK"]
    unmatched_copies = [(t, n) for t, n in copies if t > first_seen[n] and not any(
        n.startswith(s) and abs((t - ot).total_seconds()) <= MATCH_SECONDS for ot, s in oks)]
    print(f"  new workbook copies seen: {len(copies)}; PUBLICACAO OK lines: {len(oks)}")
    for time, name in unmatched_copies:
        print(f"    {time:%H:%M:%S} {name} changed without a PUBLICACAO OK line")
        failures.append(f"{name} changed at {time:%H:%M:%S} without being recorded")
    # A copy replaced within a second of the last sample can hide behind the same modification time; a line
    # without a copy is reported, not failed.
    for time, subject in oks:
        if not any(n.startswith(subject) and abs((time - t).total_seconds()) <= MATCH_SECONDS for t, n in copies):
            print(f"    note: {time:%H:%M:%S} {subject}: OK line without a copy seen (FTP or same second)")

    # Garbage collection is held back by the oldest snapshot: a transaction kept by commit retaining keeps it.
    # A sample taken while the server was away holds isql's complaint instead of numbers.
    samples = [row for row in read_tsv(os.path.join(logs, "mon.tsv"), header=True)
               if len(row) >= 6 and all(field.isdigit() for field in row[1:4])
               and (row[4] == "-" or re.match(r"\d{4}-\d\d-\d\d_", row[4]))]
    longest = 0
    for row in samples:
        if row[4] != "-":
            longest = max(longest, int((parse(row[0]) - parse(row[4])).total_seconds()))
    if samples:
        print(f"  mon$database over {len(samples)} samples: next transaction {samples[0][1]} -> {samples[-1][1]}, oldest"
              f" active {samples[0][2]} -> {samples[-1][2]}, oldest snapshot {samples[0][3]} -> {samples[-1][3]}")
    print(f"  the monitor's longest open transaction seen: {longest} s (limit {LONGEST_TRANSACTION} s)")
    if longest > LONGEST_TRANSACTION:
        failures.append(f"the monitor kept a transaction open for {longest} s")
    if len(samples) < 2 or int(samples[-1][3]) <= int(samples[0][3]):
        failures.append("the oldest snapshot did not move")
