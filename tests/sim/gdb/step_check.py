# gdb: `stepi` many times from where the target stands and check that each
# one moved exactly one instruction: to the next one, to where its branch
# or return goes, or to the first instruction of an exception handler taken
# at that boundary. Prints "STEPS OK n" or a "BAD STEP" line per step that
# went wrong, and how many steps entered and left an exception handler.
import re

import gdb

STEPS = 1500

arch = gdb.selected_frame().architecture()
# The handlers' entries, as the vector table at 0 gives them.
words = gdb.selected_inferior().read_memory(0, 4 * 128).tobytes()
handlers = {int.from_bytes(words[i:i + 4], "little") & ~1 for i in range(4, len(words), 4)}

direct = re.compile(r"^(?:b|bl|b[a-z]{2}|cbn?z)(?:\.[nw])?\s.*?0x([0-9a-f]+)")
# Conditional forms (in an IT block) too.
cond = r"(?:eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"
via_register = re.compile(r"^(?:bx|blx)" + cond + r"\s+(r\d+|lr|ip)\b")
pops_pc = re.compile(r"^(?:pop|ldmia)" + cond + r"(?:\.w)?\s+(?:sp!,\s*)?\{([^}]*\bpc)\}")
# The engine runs an IT block as one step; other writes of the pc go where
# their data says.
anywhere = re.compile(r"^(?:it[te]*\s|ldr\S*\s+pc\b|mov\S*\s+pc\b|add\S*\s+pc\b|tb[bh]\s)")


def reg(name):
    return int(gdb.parse_and_eval("$" + name)) & 0xFFFFFFFF


def word(addr):
    return int.from_bytes(gdb.selected_inferior().read_memory(addr, 4).tobytes(), "little")


def returns_from_exception(value):
    return value >= 0xFFFFFFE0


def allowed(pc, insn):
    """Where the instruction at pc may leave the processor (None: anywhere),
    and whether it returns from an exception."""
    asm = insn["asm"].strip()
    places = {pc + insn["length"]} | handlers
    m = direct.match(asm)
    if m:
        return places | {int(m.group(1), 16)}, False
    target = None
    m = via_register.match(asm)
    if m:
        target = reg(m.group(1))
    m = pops_pc.match(asm)
    if m:
        count = sum(2 if "-" in r else 1 for r in m.group(1).split(","))
        target = word(reg("sp") + 4 * (count - 1))
    if target is not None:
        if returns_from_exception(target):
            return None, True
        return places | {target & ~1}, False
    if anywhere.match(asm) or asm.startswith("svc"):
        return None, False
    return places, False


bad = entries = returns = 0
for n in range(STEPS):
    pc = reg("pc")
    insn = arch.disassemble(pc)[0]
    places, exception_return = allowed(pc, insn)
    gdb.execute("stepi", to_string=True)
    after = reg("pc")
    if after in handlers and after != pc + insn["length"]:
        entries += 1
    # A conditional return that was not taken stays in the handler.
    if exception_return and after != pc + insn["length"]:
        returns += 1
    if after == pc and not (places and pc in places):
        print("BAD STEP %d: stood still at 0x%x (%s)" % (n, pc, insn["asm"]))
        bad += 1
    elif places is not None and after not in places:
        print("BAD STEP %d: 0x%x (%s) went to 0x%x" % (n, pc, insn["asm"], after))
        bad += 1
if bad == 0:
    print("STEPS OK %d: %d into handlers, %d out of them" % (STEPS, entries, returns))
