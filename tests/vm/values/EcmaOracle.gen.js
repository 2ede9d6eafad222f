// Writes EcmaOracle.inc (run once by hand: TZ=UTC0 node EcmaOracle.gen.js > EcmaOracle.inc).
// Deterministic pseudo-random cases.
let s = 12345;
function rnd() { s = (s * 1103515245 + 12345) % 2147483648; return s / 2147483648; }
function ri(a, b) { return Math.floor(a + rnd() * (b - a + 1)); }
let out = [];
out.push('// Generated once with node (TZ=UTC0) from ECMAScript Date and Number (years of');
out.push('// 100 and later: the two-digit rule differs);');
out.push('// the tests never run node.');
out.push('// {year, month, date, hours, minutes, seconds, ms, Date.UTC}');
out.push('static const UtcComposeCase kUtcComposeCases[] = {');
for (let i = 0; i < 200; i++) {
  const y = [ri(1600, 2400), ri(100, 9999), ri(100, 275000), ri(1969, 1971)][i % 4];
  const mo = ri(-15, 26), d = ri(-5, 40), h = ri(-3, 30), mi = ri(-10, 70), se = ri(-10, 70), ms = ri(-500, 1500);
  const t = Date.UTC(y, mo, d, h, mi, se, ms);
  out.push(`    {${y}, ${mo}, ${d}, ${h}, ${mi}, ${se}, ${ms}, ${t}},`);
}
out.push('};');
out.push('// {time, getUTCFullYear, Month, Date, Day, Hours, Minutes, Seconds, Milliseconds}');
out.push('static const UtcFieldCase kUtcFieldCases[] = {');
for (let i = 0; i < 200; i++) {
  const t = Math.floor((rnd() * 2 - 1) * [8.64e15, 1e13, 4e12, 1e9][i % 4]);
  const dt = new Date(t);
  out.push(`    {${t}, ${dt.getUTCFullYear()}, ${dt.getUTCMonth()}, ${dt.getUTCDate()}, ${dt.getUTCDay()}, ${dt.getUTCHours()}, ${dt.getUTCMinutes()}, ${dt.getUTCSeconds()}, ${dt.getUTCMilliseconds()}},`);
}
out.push('};');
out.push('// {value, digits, mode (1 fixed, 2 precision, 3 exponential), text}');
out.push('static const NumberTextCase kNumberTextCases[] = {');
const values = [0, 1, -1, 0.5, 1.5, 2.5, -2.5, 123.456, 0.000123456, 1e21, 1e-7, 123456789012345680000, 1/3, 2/3, 5e-324, 1.7976931348623157e308, 0.1, 0.3, 1.45, 1.005, 8.345, -0.0005, 4.35, 1234.5678];
for (const v of values) {
  for (const d of [0, 1, 2, 5, 10, 20]) {
    // Fixed: integral parts that doubles hold exactly (below 2^53).
    if (Math.abs(v) < 9007199254740992) out.push(`    {${v.toPrecision(17)}, ${d}, 1, "${v.toFixed(d)}"},`);
    out.push(`    {${v.toPrecision(17)}, ${d}, 3, "${v.toExponential(d)}"},`);
    // Precision: zero and magnitudes below 1e-6 print differently here.
    if (d >= 1 && v !== 0 && Math.abs(v) >= 1e-6) out.push(`    {${v.toPrecision(17)}, ${d}, 2, "${v.toPrecision(d)}"},`);
  }
  if (v !== 0 && Math.abs(v) >= 1e-6) out.push(`    {${v.toPrecision(17)}, 21, 2, "${v.toPrecision(21)}"},`);
}
out.push('};');
console.log(out.join('\n'));
