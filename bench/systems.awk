# The managed systems of the PostgreSQL benchmarks, as CSV for hxhub import:
#   awk -v n=N -v servers=S -f bench/systems.awk
# a hub, S remote servers RS00000... that report through it, agents of the three
# operating-system types and others spread over them, a tenth offline.
BEGIN {
  print "NODE,AFFINITIES,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR"
  split("WV YB KP DB", type, " ")
  for (i = 0; i < n; i++) {
    if (i == 0) { node = "HUB01"; product = "HV"; thru = "HUB01" }
    else if (i <= servers) { node = sprintf("RS%05d", i - 1); product = "HV"; thru = "HUB01" }
    else { t = type[1 + i % 4]; node = sprintf("host%07d:%s", int(i / 4), t); product = t;
           thru = sprintf("RS%05d", i % servers) }
    printf "%s,%032d,%s,06.%02d.%02d,LVL=%02d;BLD=240115;OS=linux,%s,%s,ip.pipe:#10.%d.%d.%d[1918]<NM>host%07d</NM>\n",
      node, (i % 97 == 0 ? 9999 : 4), product, 20 + i % 11, i % 7, i % 9, (i % 10 == 3 ? "N" : "Y"),
      thru, int(i / 65536) % 256, int(i / 256) % 256, i % 256, int(i / 4)
  }
}
