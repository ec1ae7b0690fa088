/** A text as the conversation search compares it: accents and letter case set aside, so that
 *  "relatorio" finds "Relatório mensal" and "ACAO" finds "ação". */
export function foldForSearch(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLocaleLowerCase("pt-BR");
}

/** Whether a title holds the query, both folded; every title holds an empty query. */
export function titleMatches(title: string, query: string): boolean {
  const wanted = foldForSearch(query.trim());
  return wanted === "" || foldForSearch(title).includes(wanted);
}
