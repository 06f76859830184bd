/* Writes a compact application/json query reply of about SIZE megabytes
 * (default 50) to standard output, for the JSON printing benchmark: many
 * entries whose texts hold escapes, raw UTF-8 and \u escapes, with integers
 * and fractional timestamps. With a second argument "wide", every entry also
 * carries a double in exponent notation and an integer beyond 64 bits.
 *
 *   bench_json_reply [SIZE] [wide] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  long megabytes = argc > 1 ? atol(argv[1]) : 50;
  long limit = megabytes * 1000000L;
  int wide = argc > 2 && strcmp(argv[2], "wide") == 0;
  static const char* labels[] = {"NEUTRAL", "WARNING", "ERROR", "CRITICAL"};
  static const char* texts[] = {
      "Accepted publickey for user%ld from 10.0.%ld.7 port %ld ssh2: <#%%@RSA@%%#> SHA256:q8Jx3vN0bZk7YtWm2pLs",
      ("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 job %ld \\\"quoted\\\" path C:\\\\tmp\\\\%ld "
      "\\tcol %ld"),
      "kernel: Out of memory: Killed process %ld (java) total-vm:%ldkB\\nsecond line \\u00e9t\\u00e9 %ld",
      "slurmd[%ld]: launch task StepId=%ld.0 request from UID:%ld GID:1000 \\ud83d\\ude00 \\u0007 done",
  };
  long written = printf("{\"success\":true,\"metadata\":{\"total\":0},\"new_model\":false,\"entries\":[");
  for (long i = 0; written < limit; ++i) {
    written += printf("%s{\"label\":\"%s\",\"relabel\":%s,\"kind\":\"syslog\",\"ts\":%ld.%03ld,", i ? "," : "",
                      labels[i % 4], i % 7 ? "null" : "\"ERROR\"", 1704067200L + i * 7, i % 1000);
    written += printf("\"host\":\"node%04ld\",\"proc\":\"<#%%@sshd@%%#>\",\"pid\":%ld,\"text\":\"", i % 2000,
                      1000 + i % 60000);
    written += printf(texts[i % 4], i % 500, i % 256, 1024 + i % 60000);
    written += printf("\",\"count\":%ld", 1 + i % 3);
    if (wide) {
      written += printf(",\"score\":%s,\"id\":%ld%ld", i % 3 == 0 ? "1.5e-07" : (i % 3 == 1 ? "-0.25" : "1E20"),
                        1000000000000000000L + i, 123456789L);
    }
    written += printf("}");
  }
  fputs("]}", stdout);
  return 0;
}
