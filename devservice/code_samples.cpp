#include "devservice/code_samples.h"

#include <array>
#include <utility>

#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

struct Sample {
    std::string_view language;
    std::string_view code;
};

// Two samples per language; {kwN} are content words of the question, safe inside string literals.
constexpr std::array<Sample, 20> kSamples{{
    {"python", R"(from dataclasses import dataclass


@dataclass
class {Ident}:
    nome: str
    prioridade: int = 1


def organizar_{ident}(itens: list[{Ident}]) -> list[{Ident}]:
    """Ordena os itens ({topic}) do mais ao menos prioritário."""
    return sorted(itens, key=lambda item: item.prioridade, reverse=True)


if __name__ == "__main__":
    itens = [{Ident}("{kw0}", 3), {Ident}("{kw1}", 1), {Ident}("{kw2}", 2)]
    for item in organizar_{ident}(itens):
        print(f"{item.prioridade} - {item.nome}"))"},
    {"python", R"(from collections import Counter
from pathlib import Path


def termos_frequentes(caminho: Path, quantos: int = 5) -> list[tuple[str, int]]:
    """Conta os termos mais comuns de um texto sobre {topic}."""
    palavras = caminho.read_text(encoding="utf-8").lower().split()
    return Counter(p.strip(".,;:!?") for p in palavras).most_common(quantos)


for termo, vezes in termos_frequentes(Path("{ident}.txt")):
    print(f"{termo:<20} {vezes:>4}"))"},
    {"javascript", R"(// Agrupa os registros por categoria ({topic}).
function agrupar{Ident}(registros) {
  return registros.reduce((grupos, registro) => {
    const chave = registro.categoria ?? "sem categoria";
    (grupos[chave] ??= []).push(registro);
    return grupos;
  }, {});
}

console.log(agrupar{Ident}([
  { categoria: "{kw0}", valor: 10 },
  { categoria: "{kw1}", valor: 4 },
  { categoria: "{kw0}", valor: 7 },
]));)"},
    {"javascript", R"(// Busca os dados de {topic} com tempo limite e mensagem de erro legível.
async function carregar{Ident}(url, { tempoLimiteMs = 5000 } = {}) {
  const controle = new AbortController();
  const timer = setTimeout(() => controle.abort(), tempoLimiteMs);
  try {
    const resposta = await fetch(url, { signal: controle.signal });
    if (!resposta.ok) throw new Error(`Falha ${resposta.status} ao carregar {kw0}`);
    return await resposta.json();
  } finally {
    clearTimeout(timer);
  }
})"},
    {"typescript", R"(type {Ident} = {
  id: number;
  nome: string;
  tags: string[];
};

// Filtra os itens ({topic}) que têm todas as tags pedidas.
export function filtrar{Ident}(itens: {Ident}[], tags: string[]): {Ident}[] {
  return itens.filter((item) => tags.every((tag) => item.tags.includes(tag)));
}

const exemplo: {Ident}[] = [
  { id: 1, nome: "{kw0}", tags: ["{kw1}", "{kw2}"] },
  { id: 2, nome: "{kw1}", tags: ["{kw2}"] },
];
console.log(filtrar{Ident}(exemplo, ["{kw2}"]));)"},
    {"typescript", R"(// Resultado explícito em vez de exceções ({topic}).
type Resultado<T> = { ok: true; valor: T } | { ok: false; erro: string };

export function lerNumero(texto: string): Resultado<number> {
  const valor = Number(texto.replace(",", "."));
  return Number.isFinite(valor)
    ? { ok: true, valor }
    : { ok: false, erro: `"${texto}" não é um número` };
})"},
    {"cpp", R"(#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

// Conta quantas vezes cada termo aparece ({topic}).
int main() {
    std::vector<std::string> termos{"{kw0}", "{kw1}", "{kw0}", "{kw2}"};
    std::sort(termos.begin(), termos.end());
    for (auto it = termos.begin(); it != termos.end();) {
        auto fim = std::upper_bound(it, termos.end(), *it);
        std::cout << *it << ": " << (fim - it) << '\n';
        it = fim;
    }
})"},
    {"cpp", R"(#include <chrono>
#include <iostream>

// Mede quanto tempo uma etapa leva ({topic}).
template <class F>
auto medir(F&& etapa) {
    auto inicio = std::chrono::steady_clock::now();
    etapa();
    return std::chrono::steady_clock::now() - inicio;
}

int main() {
    auto gasto = medir([] { /* processar {kw0} */ });
    std::cout << std::chrono::duration<double, std::milli>(gasto).count() << " ms\n";
})"},
    {"rust", R"(use std::collections::HashMap;

/// Conta as ocorrências de cada termo ({topic}).
fn contar(termos: &[&str]) -> HashMap<String, usize> {
    let mut contagem = HashMap::new();
    for termo in termos {
        *contagem.entry(termo.to_lowercase()).or_insert(0) += 1;
    }
    contagem
}

fn main() {
    let contagem = contar(&["{kw0}", "{kw1}", "{kw0}"]);
    println!("{:?}", contagem);
})"},
    {"rust", R"(#[derive(Debug)]
enum Erro{Ident} {
    Vazio,
    Invalido(String),
}

// Valida a entrada antes de processar ({topic}).
fn validar(entrada: &str) -> Result<&str, Erro{Ident}> {
    match entrada.trim() {
        "" => Err(Erro{Ident}::Vazio),
        t if t.len() > 80 => Err(Erro{Ident}::Invalido(t.to_string())),
        t => Ok(t),
    }
})"},
    {"go", R"(package main

import (
	"fmt"
	"sort"
)

// Ordena os itens ({topic}) por peso, do maior para o menor.
func main() {
	pesos := map[string]int{"{kw0}": 3, "{kw1}": 1, "{kw2}": 2}
	nomes := make([]string, 0, len(pesos))
	for nome := range pesos {
		nomes = append(nomes, nome)
	}
	sort.Slice(nomes, func(i, j int) bool { return pesos[nomes[i]] > pesos[nomes[j]] })
	fmt.Println(nomes)
})"},
    {"go", R"(package main

import (
	"context"
	"fmt"
	"time"
)

// Cancela o trabalho ({topic}) se ele passar do prazo.
func main() {
	ctx, cancel := context.WithTimeout(context.Background(), 2*time.Second)
	defer cancel()
	select {
	case <-time.After(500 * time.Millisecond):
		fmt.Println("{kw0}: concluído")
	case <-ctx.Done():
		fmt.Println("tempo esgotado:", ctx.Err())
	}
})"},
    {"java", R"(import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;

// Agrupa os nomes pela inicial ({topic}).
public class {Ident} {
    public static void main(String[] args) {
        List<String> nomes = List.of("{kw0}", "{kw1}", "{kw2}");
        Map<Character, List<String>> grupos = nomes.stream()
            .collect(Collectors.groupingBy(n -> n.charAt(0)));
        System.out.println(grupos);
    }
})"},
    {"java", R"(import java.util.Optional;

// Procura um item sem devolver null ({topic}).
public record {Ident}(String nome, int quantidade) {
    static Optional<{Ident}> procurar(java.util.List<{Ident}> itens, String nome) {
        return itens.stream().filter(i -> i.nome().equalsIgnoreCase(nome)).findFirst();
    }
})"},
    {"sql", R"(-- Os registros mais recentes por categoria ({topic}).
WITH ordenados AS (
    SELECT categoria,
           titulo,
           criado_em,
           ROW_NUMBER() OVER (PARTITION BY categoria ORDER BY criado_em DESC) AS posicao
    FROM {ident}
    WHERE categoria IN ('{kw0}', '{kw1}')
)
SELECT categoria, titulo, criado_em
FROM ordenados
WHERE posicao <= 3
ORDER BY categoria, criado_em DESC;)"},
    {"sql", R"(-- Totais por mês ({topic}).
SELECT date_trunc('month', criado_em) AS mes,
       COUNT(*)                      AS quantidade,
       ROUND(AVG(valor), 2)          AS valor_medio
FROM {ident}
WHERE criado_em >= now() - INTERVAL '6 months'
GROUP BY 1
ORDER BY 1;)"},
    {"bash", R"(#!/usr/bin/env bash
# Prepara o ambiente ({topic}).
set -euo pipefail

destino="${1:-./{ident}}"
mkdir -p "$destino"/{dados,saida}

for arquivo in ./*.txt; do
  [ -e "$arquivo" ] || continue
  cp -- "$arquivo" "$destino/dados/"
done

echo "Pronto: $(ls "$destino/dados" | wc -l) arquivo(s) em $destino")"},
    {"bash", R"(#!/usr/bin/env bash
# Verifica os pré-requisitos antes de começar ({topic}).
set -euo pipefail

for comando in git curl jq; do
  if ! command -v "$comando" >/dev/null; then
    echo "Falta instalar: $comando" >&2
    exit 1
  fi
done
echo "Tudo certo para trabalhar com {kw0}.")"},
    {"json", R"({
  "tema": "{topic}",
  "prioridades": ["{kw0}", "{kw1}", "{kw2}"],
  "etapas": [
    { "nome": "levantamento", "prazo_dias": 3 },
    { "nome": "execucao", "prazo_dias": 10 },
    { "nome": "revisao", "prazo_dias": 2 }
  ],
  "responsavel": null
})"},
    {"json", R"({
  "pergunta": "{topic}",
  "formato": "resumo",
  "topicos": [
    { "titulo": "{kw0}", "detalhe": "conceito central" },
    { "titulo": "{kw1}", "detalhe": "impacto prático" }
  ],
  "revisado": false
})"},
}};

}  // namespace

std::string fill(std::string_view text, const Subject& s, std::string_view model) {
    const std::array<std::pair<std::string_view, std::string_view>, 7> keys{{
        {"{topic}", s.topic_code},
        {"{ident}", s.ident},
        {"{Ident}", s.ident_camel},
        {"{kw0}", s.word(0)},
        {"{kw1}", s.word(1)},
        {"{kw2}", s.word(2)},
        {"{model}", model},
    }};
    std::string out;
    out.reserve(text.size() + 64);
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '{') {
            for (const auto& [key, value] : keys) {
                if (text.substr(i, key.size()) == key) {
                    out += value;
                    i += key.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

std::string code_block(const Subject& subject, std::string_view language, std::size_t variant) {
    std::array<const Sample*, 2> found{};
    std::size_t n = 0;
    for (const auto& sample : kSamples)
        if (sample.language == language && n < found.size()) found[n++] = &sample;
    if (n == 0) return code_block(subject, "python", variant);
    const Sample& chosen = *found[variant % n];
    return "```" + std::string(chosen.language) + "\n" + fill(chosen.code, subject) + "\n```\n";
}

std::string language_link(std::string_view language) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kLinks{{
        {"python", "[documentação oficial do Python](https://docs.python.org/pt-br/3/)"},
        {"javascript", "[guia de JavaScript da MDN](https://developer.mozilla.org/pt-BR/docs/Web/JavaScript/Guide)"},
        {"typescript", "[manual do TypeScript](https://www.typescriptlang.org/docs/handbook/intro.html)"},
        {"cpp", "[cppreference](https://pt.cppreference.com/w/)"},
        {"rust", "[livro oficial de Rust](https://doc.rust-lang.org/book/)"},
        {"go", "[documentação do Go](https://go.dev/doc/)"},
        {"java", "[tutoriais oficiais de Java](https://dev.java/learn/)"},
        {"sql", "[documentação do PostgreSQL](https://www.postgresql.org/docs/current/)"},
        {"bash", "[manual do GNU Bash](https://www.gnu.org/software/bash/manual/bash.html)"},
        {"json", "[especificação do JSON](https://www.json.org/json-pt.html)"},
    }};
    for (const auto& [lang, link] : kLinks)
        if (lang == language) return std::string(link);
    return "[Central de ajuda do Velunor](https://velunor.com.br/ajuda)";
}

}  // namespace velunor::devservice
