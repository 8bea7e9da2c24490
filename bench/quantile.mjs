// The nearest-rank quantile the benchmarks report: the smallest value with at least q of the values at or below
// it (of 20 values, the 95th percentile is the 19th, not the slowest). Missing values (null) are left out.
export function quantile(xs, q) {
  const sorted = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}
