/* Writes a query reply of N entries (default 200000, about 60 MB) to
 * standard output, for the query output benchmark. */
#include <stdio.h>
#include <stdlib.h>

/* Streams one JSON object to standard output: a header stating the entry count, then the entries,
   built from the loop index alone, so equal counts give identical bytes. */
int main(int argc, char** argv) {
  long count = argc > 1 ? atol(argv[1]) : 200000;
  static const char* labels[] = {"NEUTRAL", "WARNING", "ERROR", "CRITICAL"};
  static const char* procs[] = {"sshd", "kernel", "slurmd", "cron", "systemd"};
  fputs("{\"success\": true, \"metadata\": {\"total\": ", stdout);
  /* The total is written before any entry, so it must equal the loop's bound; a count of 0 leaves
     an empty array. */
  printf("%ld}, \"new_model\": false, \"entries\": [", count);
  for (long i = 0; i < count; ++i) {
    printf(
        "%s{\"label\": \"%s\", \"relabel\": null, \"kind\": \"syslog\", \"ts\": %ld.%03ld, "
        "\"host\": \"node%04ld\", \"proc\": \"%s\", \"pid\": %ld, \"text\": \"Accepted publickey for "
        "user%ld from 10.%ld.%ld.%ld port %ld ssh2: <#%%@RSA@%%#> SHA256:q8Jx3vN0bZk7YtWm2pLs4Hc9Rf1Ue5Ga6Dd"
        " \\u00e9t\\u00e9 session opened, quota %ld%%\", \"count\": %ld}",
        i ? ", " : "", labels[i % 4], 1704067200L + i * 7, i % 1000, i % 2000, procs[i % 5], 1000 + i % 60000,
        i % 500, i % 256, (i / 256) % 256, i % 200, 1024 + i % 60000, i % 100, 1 + i % 3);
  }
  fputs("]}", stdout);
  return 0;
}
