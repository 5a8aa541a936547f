#!/bin/busybox sh
# The guest's only process of its own: it answers the harness on ttyS1, one
# command per line, one answer line per command. The program runs on tty1.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
insmod /pcspkr.ko

exec </dev/ttyS1 >/dev/ttyS1 2>/dev/console
stty raw -echo

PROGRAM_DIR=/qv

base64_of() { if [ -e "$1" ]; then echo "data:$(base64 -w 0 "$1")"; else echo none; fi; }

# The program is a session leader with tty1 as its controlling terminal, so
# Ctrl-C on tty1 reaches it and nothing else; this shell keeps serving.
start_program() {
  rm -f /tmp/rc
  stty -g </dev/tty1 >/tmp/stty.before
  (
    cd "$PROGRAM_DIR" && setsid -c env TERM=linux LANG=C.UTF-8 "$@" ./qvconfig </dev/tty1 >/dev/tty1 2>&1
    echo $? >/tmp/rc.part && mv /tmp/rc.part /tmp/rc
  ) &
}

echo ready
while read -r command arguments; do
  case "$command" in
    reset)
      rm -f "$PROGRAM_DIR/QV.CFG"
      printf '\033[0m\033[H\033[2J' >/dev/tty1
      echo ok ;;
    start) start_program $arguments; echo ok ;;
    dump) base64_of /dev/vcsa1 ;;
    rc) if [ -e /tmp/rc ]; then cat /tmp/rc; else echo running; fi ;;
    stty) echo "$(cat /tmp/stty.before) $(stty -g </dev/tty1)" ;;
    cfg) base64_of "$PROGRAM_DIR/QV.CFG" ;;
    *) echo "unknown $command" ;;
  esac
done
