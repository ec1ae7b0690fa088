// The body of an async function the shell calls in the main page once it has loaded. Resolves
// true when the page has marked the first paint of a screen (a performance mark
// "velunor:…-painted", made before or after this runs), false after 3 s: a screen that marks
// nothing (signing in) must not hold the hidden windows back for long.
return new Promise((resolve) => {
  const painted = (marks) => marks.some((m) => m.name.startsWith("velunor:") && m.name.endsWith("-painted"));
  if (painted(performance.getEntriesByType("mark"))) return resolve(true);
  const observer = new PerformanceObserver((list) => {
    if (painted(list.getEntries())) {
      observer.disconnect();
      resolve(true);
    }
  });
  observer.observe({ type: "mark" });
  setTimeout(() => resolve(false), 3000);
});
